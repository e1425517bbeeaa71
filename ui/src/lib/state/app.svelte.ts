/**
 * Page-wide state of the shell and its operations: start-up, sign-in hand-over,
 * session expiry, lock, logout, main tabs and the orders refresh.
 */
import { errorText, invoke } from '../host/invoke';
import type { OrderRecord } from '../online/orders';
import { clock, todayUtc, type TimerId } from './clock';
import { Countdown } from './countdown.svelte';
import {
  closePasscodeDialog,
  openPasscodeDialog,
  restoreLockout,
  showLockScreen,
} from './lock.svelte';
import { resetSignIn } from './online.svelte';
import { restorePhotoSettings } from './photo.svelte';
import { defaultPresets, type Preset, type PresetKind } from './presets';
import { enableWriteBack, settings } from './settings.svelte';
import {
  SESSION_EXPIRED_TEXT,
  SETTINGS_COOLDOWN_SECONDS,
  lockAtStart,
  sameDaySession,
  selectScreen,
  sessionSecondsLeft,
  type MainTab,
  type Screen,
} from './shell';

export type { MainTab, Screen } from './shell';

class AppState {
  signedIn = $state(false);
  locked = $state(false);
  mainTab = $state<MainTab>('photo');
  /** The vendor session token, in memory only while a session is in force. */
  authToken = $state<string | null>(null);
  vendorId = $state('');
  passcodeHash = $state<string | null>(null);
  printers = $state<string[]>([]);
  chosenPrinter = $state('');
  orders = $state<OrderRecord[]>([]);
  ordersLoading = $state(false);
  ordersError = $state('');
  ordersLoaded = $state(false);
  paperPresets = $state<Preset[]>(defaultPresets('paper'));
  photoPresets = $state<Preset[]>(defaultPresets('photo'));
  /** The preset list shown in the Settings tab; forgotten at restart. */
  presetTab = $state<PresetKind>('paper');
  /** True once the start-up sequence has run to its end. */
  started = $state(false);

  /** While running, the "Settings" main tab is disabled. */
  readonly settingsCooldown = new Countdown();
  /** While running, the Settings tab's passcode button is disabled. */
  readonly passcodeCooldown = new Countdown();

  get screen(): Screen {
    return selectScreen(this);
  }
}

export const app = new AppState();

let sessionTimer: TimerId | undefined;

function stopSessionTimer(): void {
  clock.clearTimeout(sessionTimer);
  sessionTimer = undefined;
}

/** Arms (or re-arms) the one-shot session expiry timer. */
export function armSessionTimer(seconds: number): void {
  stopSessionTimer();
  sessionTimer = clock.setTimeout(() => {
    sessionTimer = undefined;
    sessionExpired();
  }, seconds * 1000);
}

/**
 * Takes over a saved session when it is still valid: keeps its token and arms
 * the expiry timer. A saved token never opens the main layout by itself.
 */
export function adoptSavedSession(saved: unknown): boolean {
  const seconds = sessionSecondsLeft(saved, clock.now());
  if (seconds === null) return false;
  app.authToken = (saved as { token: string }).token;
  armSessionTimer(seconds);
  return true;
}

/** The start-up sequence, run once when the view is first shown. */
export async function startUp(): Promise<void> {
  // Stored settings first; none of these reads is written back.
  restorePhotoSettings();
  const vendorId = settings.vendorId.read();
  if (vendorId) app.vendorId = vendorId;
  app.passcodeHash = settings.passcodeHash.read();
  // A saved session that is still valid.
  try {
    adoptSavedSession(await invoke('get_auth_token'));
  } catch {
    // No saved session can be read: the page starts without one.
  }
  restoreLockout();
  // The paper list first; a list that is not JSON keeps it and the rest at their defaults.
  const paper = settings.paperPresets.read();
  if (paper.status !== 'invalid') {
    if (paper.status === 'ok') app.paperPresets = paper.list;
    const photo = settings.photoPresets.read();
    if (photo.status === 'ok') app.photoPresets = photo.list;
  }
  // A same-day session with a passcode opens at the lock screen; every other start signs in.
  if (
    lockAtStart({
      vendorId,
      passcodeHash: app.passcodeHash,
      lastLoginDate: settings.lastLoginDate.read(),
      today: todayUtc(),
    })
  ) {
    app.locked = true;
    showLockScreen(true);
  }
  // From here on, changes of the restored settings are stored.
  enableWriteBack();
  app.started = true;
  // Not waited for: the screens do not depend on it.
  void loadPrinters();
}

async function loadPrinters(): Promise<void> {
  try {
    const list = await invoke('list_printers');
    const names = Array.isArray(list) ? list.filter((n): n is string => typeof n === 'string') : [];
    app.printers = names;
    if (names.length > 0) app.chosenPrinter = names[0];
  } catch {
    app.printers = [];
  }
}

/** The sign-in screen hands over here after a verified one-time password. */
export async function signInCompleted(token: string, lifetimeSeconds: number): Promise<void> {
  app.authToken = token;
  app.signedIn = true;
  app.locked = false;
  app.mainTab = 'photo';
  app.settingsCooldown.start(SETTINGS_COOLDOWN_SECONDS);
  settings.vendorId.write(app.vendorId);
  settings.lastLoginDate.write(todayUtc());
  try {
    await invoke('store_auth_token', { token, expiryMs: clock.now() + lifetimeSeconds * 1000 });
  } catch {
    // The session still holds in memory; only a restart would lose it.
  }
  // A logout while the token was being saved ends the session for good.
  if (app.authToken === token) armSessionTimer(lifetimeSeconds);
}

function signedInToday(): boolean {
  return sameDaySession({
    passcodeHash: app.passcodeHash,
    lastLoginDate: settings.lastLoginDate.read(),
    today: todayUtc(),
  });
}

export function sessionExpired(): void {
  stopSessionTimer();
  app.signedIn = false;
  app.authToken = null;
  if (signedInToday()) {
    app.locked = true;
    showLockScreen(false);
  } else {
    logout();
  }
}

/** "Lock": without a passcode it opens the dialog to set one instead. */
export function lock(): void {
  if (!app.passcodeHash) {
    void openPasscodeDialog();
    return;
  }
  closePasscodeDialog();
  app.signedIn = false;
  app.locked = true;
  showLockScreen(true);
}

/** A correct passcode leaves the lock screen for the main layout, on the tab shown before. */
export function unlocked(): void {
  app.locked = false;
  app.signedIn = true;
}

export function logout(): void {
  app.signedIn = false;
  app.locked = false;
  app.authToken = null;
  resetSignIn();
  closePasscodeDialog();
  app.mainTab = 'photo';
  app.settingsCooldown.reset();
  app.passcodeCooldown.reset();
  app.orders = [];
  app.ordersError = '';
  app.ordersLoaded = false;
  settings.lastLoginDate.remove();
  settings.qrCode.remove();
  invoke('clear_auth_token').catch(() => {
    // The page is logged out all the same.
  });
  stopSessionTimer();
}

export function showTab(tab: MainTab): void {
  if (tab === 'settings' && app.settingsCooldown.running) return;
  app.mainTab = tab;
  if (tab === 'online' && !app.ordersLoaded) void refreshOrders();
}

export async function refreshOrders(): Promise<void> {
  if (app.ordersLoading) return;
  const token = app.authToken;
  if (!token) {
    app.ordersError = SESSION_EXPIRED_TEXT;
    return;
  }
  app.ordersLoading = true;
  app.ordersError = '';
  try {
    const orders = await invoke('list_orders', { token });
    app.orders = Array.isArray(orders) ? (orders as OrderRecord[]) : [];
    app.ordersLoaded = true;
  } catch (e) {
    app.ordersError = errorText(e);
  } finally {
    app.ordersLoading = false;
  }
}
