/**
 * The session core: who is signed in (Vendor ID, token and its expiry), whether
 * the window is locked, and the three moments the features react to — signed
 * in, locked, signed out. Features depend on this module and never on one
 * another; the start-up module subscribes them to these moments.
 */
import { invoke } from '../host/invoke';
import { clock, todayUtc, type TimerId } from './clock';
import { settings } from './settings.svelte';
import { sameDaySession, selectScreen, sessionSecondsLeft, type Screen } from './shell';

export type { Screen } from './shell';

class SessionState {
  signedIn = $state(false);
  locked = $state(false);
  /** The vendor session token, in memory only while a session is in force. */
  authToken = $state<string | null>(null);
  vendorId = $state('');
  passcodeHash = $state<string | null>(null);

  get screen(): Screen {
    return selectScreen(this);
  }
}

export const session = new SessionState();

// ---- the moments features react to -----------------------------------------

type Listener<A extends unknown[] = []> = (...args: A) => void;

const signedInListeners: Listener[] = [];
const lockedListeners: Listener<[focus: boolean]>[] = [];
const signedOutListeners: Listener[] = [];

/** After a verified one-time password: the main layout opens. */
export function onSignedIn(fn: Listener): void {
  signedInListeners.push(fn);
}

/** The lock screen is shown; `focus` tells whether its first box takes the focus. */
export function onLocked(fn: Listener<[focus: boolean]>): void {
  lockedListeners.push(fn);
}

/** Logout: everything bound to the session is forgotten. */
export function onSignedOut(fn: Listener): void {
  signedOutListeners.push(fn);
}

// ---- expiry ------------------------------------------------------------------

let sessionTimer: TimerId | undefined;

function stopSessionTimer(): void {
  clock.clearTimeout(sessionTimer);
  sessionTimer = undefined;
}

/**
 * The longest delay a timer takes: browsers (and Node) fire a longer one at
 * once, so a session of 25 days or more would end right after signing in.
 */
export const MAX_TIMER_MS = 2 ** 31 - 1;

/** Arms (or re-arms) the one-shot session expiry timer; a long session is waited for in steps. */
export function armSessionTimer(seconds: number): void {
  stopSessionTimer();
  const due = clock.now() + seconds * 1000;
  const step = (): void => {
    const left = due - clock.now();
    if (left > MAX_TIMER_MS) {
      sessionTimer = clock.setTimeout(step, MAX_TIMER_MS);
      return;
    }
    sessionTimer = clock.setTimeout(
      () => {
        sessionTimer = undefined;
        sessionExpired();
      },
      Math.max(0, left),
    );
  };
  step();
}

/**
 * Takes over a saved session when it is still valid: keeps its token and arms
 * the expiry timer. A saved token never opens the main layout by itself.
 */
export function adoptSavedSession(saved: unknown): boolean {
  const seconds = sessionSecondsLeft(saved, clock.now());
  if (seconds === null) return false;
  session.authToken = (saved as { token: string }).token;
  armSessionTimer(seconds);
  return true;
}

/** Start-up: the stored Vendor ID and passcode; returns the stored Vendor ID. */
export function restoreSession(): string {
  const vendorId = settings.vendorId.read();
  if (vendorId) session.vendorId = vendorId;
  session.passcodeHash = settings.passcodeHash.read();
  return vendorId;
}

function signedInToday(): boolean {
  return sameDaySession({
    passcodeHash: session.passcodeHash,
    lastLoginDate: settings.lastLoginDate.read(),
    today: todayUtc(),
  });
}

export function sessionExpired(): void {
  stopSessionTimer();
  // A saved session that runs out while the sign-in screen shows: only the
  // token goes. Logging out would reset the screen and drop the one-time
  // password the operator is typing.
  if (session.screen === 'sign-in') {
    session.authToken = null;
    invoke('clear_auth_token').catch(() => {
      // Nothing to show: the token is gone from memory all the same.
    });
    return;
  }
  session.signedIn = false;
  session.authToken = null;
  if (signedInToday()) {
    session.locked = true;
    for (const fn of lockedListeners) fn(false);
  } else {
    signOut();
  }
}

// ---- the session's course ------------------------------------------------------

/** The sign-in screen hands over here after a verified one-time password. */
export async function signInCompleted(token: string, lifetimeSeconds: number): Promise<void> {
  session.authToken = token;
  session.signedIn = true;
  session.locked = false;
  for (const fn of signedInListeners) fn();
  settings.vendorId.write(session.vendorId);
  settings.lastLoginDate.write(todayUtc());
  try {
    await invoke('store_auth_token', { token, expiryMs: clock.now() + lifetimeSeconds * 1000 });
  } catch {
    // The session still holds in memory; only a restart would lose it.
  }
  // A logout while the token was being saved ends the session for good.
  if (session.authToken === token) armSessionTimer(lifetimeSeconds);
}

/** Shows the lock screen; the session itself (token, expiry) goes on. */
export function lockSession(focus: boolean): void {
  session.signedIn = false;
  session.locked = true;
  for (const fn of lockedListeners) fn(focus);
}

/** A correct passcode leaves the lock screen for the main layout, on the tab shown before. */
export function unlockSession(): void {
  session.locked = false;
  session.signedIn = true;
}

export function signOut(): void {
  session.signedIn = false;
  session.locked = false;
  session.authToken = null;
  for (const fn of signedOutListeners) fn();
  settings.lastLoginDate.remove();
  invoke('clear_auth_token').catch(() => {
    // The page is logged out all the same.
  });
  stopSessionTimer();
}
