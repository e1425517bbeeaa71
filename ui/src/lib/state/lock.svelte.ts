/**
 * The passcode lock: the lock screen's boxes and message, the lockout series
 * with its countdown, and the passcode dialog that sets or changes the passcode
 * after a one-time password.
 */
import { errorText, invoke } from '../host/invoke';
import { CODE_REFUSED, readSendResult } from '../online/otp';
import { clock, type TimerId } from './clock';
import { CodeEntry } from './codeEntry.svelte';
import { Countdown } from './countdown.svelte';
import {
  DIALOG_RESEND_SECONDS,
  PASSCODE_BUTTON_COOLDOWN_SECONDS,
  TEXT,
  WRONG_ENTRIES_BEFORE_LOCKOUT,
  clampLevel,
  hashPasscode,
  registerWrongEntry,
  remainingSeconds,
} from './lock';
import { adoptSavedSession, lockSession, session, unlockSession } from './session.svelte';
import { settings } from './settings.svelte';

// ---- lock screen and lockout -------------------------------------------------

class LockState {
  readonly entry = new CodeEntry('lock-box', {
    refused: () => this.lockedOut,
    complete: () => void attemptUnlock(),
  });
  message = $state('');
  fails = $state(0);
  level = $state(0);
  lockoutEnd = $state<number | null>(null);
  remaining = $state(0);

  get lockedOut(): boolean {
    return this.remaining > 0;
  }
}

export const lockState = new LockState();

let lockoutTimer: TimerId | undefined;

function stopLockoutCountdown(): void {
  clock.clearInterval(lockoutTimer);
  lockoutTimer = undefined;
}

function lockoutTick(): void {
  const end = lockState.lockoutEnd;
  const remaining = end === null ? 0 : remainingSeconds(end, clock.now());
  if (remaining <= 0) {
    lockState.remaining = 0;
    lockState.lockoutEnd = null;
    settings.lockoutUntil.remove();
    stopLockoutCountdown();
    lockState.message = '';
    lockState.entry.focus();
  } else {
    lockState.remaining = remaining;
  }
}

/** Recomputed from the end time on every tick, so it stays right across sleeps and restarts. */
function startLockoutCountdown(): void {
  stopLockoutCountdown();
  lockoutTick();
  if (lockState.lockoutEnd !== null) lockoutTimer = clock.setInterval(lockoutTick, 1000);
}

/** Start-up: the stored series, and a lockout that is still running. */
export function restoreLockout(): void {
  lockState.fails = Math.min(Math.max(0, settings.passcodeFails.read()), WRONG_ENTRIES_BEFORE_LOCKOUT - 1);
  lockState.level = clampLevel(settings.lockoutLevel.read());
  const until = settings.lockoutUntil.read();
  if (until > clock.now()) {
    lockState.lockoutEnd = until;
    startLockoutCountdown();
  }
}

/** Empties the boxes and clears the message; after Lock and at start-up the first box takes the focus. */
export function showLockScreen(focus: boolean): void {
  lockState.entry.clear();
  lockState.message = '';
  if (focus) lockState.entry.focus();
}

/** "Lock": without a passcode it opens the dialog to set one instead. */
export function lockWindow(): void {
  if (!session.passcodeHash) {
    void openPasscodeDialog();
    return;
  }
  closePasscodeDialog();
  lockSession(true);
}

function resetLockout(): void {
  lockState.fails = 0;
  lockState.level = 0;
  lockState.lockoutEnd = null;
  lockState.remaining = 0;
  stopLockoutCountdown();
  settings.passcodeFails.remove();
  settings.lockoutLevel.remove();
  settings.lockoutUntil.remove();
}

export async function attemptUnlock(): Promise<void> {
  const code = lockState.entry.code;
  if (lockState.lockedOut || code === null) return;
  const hash = hashPasscode(code);
  if (session.passcodeHash !== null && hash === session.passcodeHash) {
    lockState.message = '';
    unlockSession();
    try {
      adoptSavedSession(await invoke('get_auth_token'));
    } catch {
      // Without a readable session the main layout stays open; online actions
      // then report the expired session.
    }
    lockState.entry.clear();
    resetLockout();
    return;
  }
  lockState.entry.clear();
  const out = registerWrongEntry({ fails: lockState.fails, level: lockState.level }, clock.now());
  lockState.fails = out.fails;
  lockState.message = out.message;
  if (out.lockoutEnd !== null) {
    lockState.level = out.level;
    lockState.lockoutEnd = out.lockoutEnd;
    settings.lockoutLevel.write(out.level);
    settings.lockoutUntil.write(out.lockoutEnd);
    settings.passcodeFails.write(0);
    startLockoutCountdown();
  } else {
    settings.passcodeFails.write(out.fails);
    lockState.entry.focus();
  }
}

// ---- passcode dialog ---------------------------------------------------------

/** The members of the service's one-time password answer that the dialog reads. */
interface VerifyReply {
  success?: unknown;
  message?: unknown;
}

class PasscodeDialogState {
  open = $state(false);
  step = $state<'otp' | 'set'>('otp');
  readonly code = new CodeEntry('passcode-code', { complete: () => void verifyDialogCode() });
  codeError = $state('');
  sending = $state(false);
  verifying = $state(false);
  requestId = $state<string | null>(null);
  readonly resend = new Countdown();
  readonly newCode = new CodeEntry('passcode-new', { afterLast: () => this.confirmCode.focus() });
  readonly confirmCode = new CodeEntry('passcode-confirm', { complete: () => savePasscode() });
  setError = $state('');
  /** While running, the Settings tab's passcode button is disabled. */
  readonly cooldown = new Countdown();
}

export const passcodeDialog = new PasscodeDialogState();

// Bumped at every opening and closing, so a late reply of an earlier dialog changes nothing.
let dialogGeneration = 0;

/** Opens at the code step and sends a one-time password for the current Vendor ID. */
export async function openPasscodeDialog(): Promise<void> {
  const d = passcodeDialog;
  dialogGeneration++;
  d.open = true;
  d.step = 'otp';
  d.code.clear();
  d.newCode.clear();
  d.confirmCode.clear();
  d.codeError = '';
  d.setError = '';
  d.sending = false;
  d.verifying = false;
  d.resend.reset();
  d.cooldown.start(PASSCODE_BUTTON_COOLDOWN_SECONDS);
  await sendDialogCode();
}

export function closePasscodeDialog(): void {
  dialogGeneration++;
  passcodeDialog.open = false;
  passcodeDialog.sending = false;
  passcodeDialog.verifying = false;
  passcodeDialog.resend.stop();
}

/** Logout closes the dialog and frees its button. */
export function passcodeSignedOut(): void {
  closePasscodeDialog();
  passcodeDialog.cooldown.reset();
}

/** On opening and by "Resend OTP". */
export async function sendDialogCode(): Promise<void> {
  const d = passcodeDialog;
  const gen = dialogGeneration;
  d.sending = true;
  d.codeError = '';
  d.code.clear();
  let sent = false;
  let error = '';
  try {
    const outcome = readSendResult(await invoke('send_otp', { vendorId: session.vendorId }));
    if (outcome.ok) {
      if (gen === dialogGeneration) d.requestId = outcome.requestId;
      sent = true;
    } else {
      error = outcome.message;
    }
  } catch (e) {
    error = errorText(e);
  }
  if (gen !== dialogGeneration) return;
  d.sending = false;
  if (sent) {
    d.resend.start(DIALOG_RESEND_SECONDS);
    d.code.focus();
  } else {
    d.codeError = error;
  }
}

async function verifyDialogCode(): Promise<void> {
  const d = passcodeDialog;
  const gen = dialogGeneration;
  const otp = d.code.code;
  if (otp === null || !d.requestId) return;
  d.verifying = true;
  let ok = false;
  let error = '';
  let refocus = false;
  try {
    const r = (await invoke('verify_otp', {
      vendorId: session.vendorId,
      requestId: d.requestId,
      otp,
    })) as VerifyReply | null;
    // Unlike the sign-in, setting a passcode needs no token: success alone counts.
    if (r && r.success === true) ok = true;
    else {
      error = (r && typeof r.message === 'string' && r.message) || CODE_REFUSED;
      refocus = true;
    }
  } catch (e) {
    error = errorText(e);
  }
  if (gen !== dialogGeneration) return;
  d.verifying = false;
  if (ok) {
    d.codeError = '';
    d.step = 'set';
    d.resend.stop();
    d.newCode.focus();
  } else {
    d.codeError = error;
    d.code.clear();
    if (refocus) d.code.focus();
  }
}

function savePasscode(): void {
  const d = passcodeDialog;
  const entered = d.newCode.code;
  const confirmed = d.confirmCode.code;
  if (entered === null || confirmed === null) return;
  if (entered !== confirmed) {
    d.setError = TEXT.mismatch;
    d.confirmCode.clear();
    d.confirmCode.focus();
    return;
  }
  const hash = hashPasscode(entered);
  settings.passcodeHash.write(hash);
  session.passcodeHash = hash;
  d.setError = '';
  closePasscodeDialog();
}
