/**
 * The passcode lock: the lock screen's boxes and message, the lockout series
 * with its countdown, and the passcode dialog that sets or changes the passcode
 * after a one-time password.
 */
import { errorText, invoke } from '../host/invoke';
import { adoptSavedSession, app, unlocked } from './app.svelte';
import { clock, type TimerId } from './clock';
import { Countdown } from './countdown.svelte';
import { focusById } from './focus';
import {
  DIALOG_RESEND_SECONDS,
  PASSCODE_BUTTON_COOLDOWN_SECONDS,
  PASSCODE_LENGTH,
  TEXT,
  WRONG_ENTRIES_BEFORE_LOCKOUT,
  allFilled,
  clampLevel,
  hashPasscode,
  lastDigit,
  registerWrongEntry,
  remainingSeconds,
} from './lock';
import { settings } from './settings.svelte';

const emptyBoxes = (): string[] => Array.from({ length: PASSCODE_LENGTH }, () => '');

export const lockBoxId = (i: number): string => `lock-box-${i}`;
export const LOCK_FIRST_BOX_ID = lockBoxId(0);

export type DialogRow = 'code' | 'new' | 'confirm';
export const dialogBoxId = (row: DialogRow, i: number): string => `passcode-${row}-${i}`;

// ---- lock screen and lockout -------------------------------------------------

class LockState {
  boxes = $state<string[]>(emptyBoxes());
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
    void focusById(LOCK_FIRST_BOX_ID);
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
  lockState.boxes = emptyBoxes();
  lockState.message = '';
  if (focus) void focusById(LOCK_FIRST_BOX_ID);
}

export function typeLockBox(i: number, text: string): void {
  if (lockState.lockedOut) {
    lockState.boxes[i] = '';
    return;
  }
  const d = lastDigit(text);
  lockState.boxes[i] = d;
  if (d && i < PASSCODE_LENGTH - 1) void focusById(lockBoxId(i + 1));
  if (allFilled(lockState.boxes)) void attemptUnlock();
}

/** Backspace in an empty box goes back one box. */
export function lockBoxBackspace(i: number, current: string): void {
  if (current === '' && i > 0) void focusById(lockBoxId(i - 1));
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
  if (lockState.lockedOut || !allFilled(lockState.boxes)) return;
  const hash = hashPasscode(lockState.boxes.join(''));
  if (app.passcodeHash !== null && hash === app.passcodeHash) {
    lockState.message = '';
    unlocked();
    try {
      adoptSavedSession(await invoke('get_auth_token'));
    } catch {
      // Without a readable session the main layout stays open; online actions
      // then report the expired session.
    }
    lockState.boxes = emptyBoxes();
    resetLockout();
    return;
  }
  lockState.boxes = emptyBoxes();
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
    void focusById(LOCK_FIRST_BOX_ID);
  }
}

// ---- passcode dialog ---------------------------------------------------------

/** The members of the service's one-time password answers that the dialog reads. */
interface OtpReply {
  success?: unknown;
  requestId?: unknown;
  message?: unknown;
}

class PasscodeDialogState {
  open = $state(false);
  step = $state<'otp' | 'set'>('otp');
  codeBoxes = $state<string[]>(emptyBoxes());
  codeError = $state('');
  sending = $state(false);
  verifying = $state(false);
  requestId = $state<string | null>(null);
  readonly resend = new Countdown();
  newBoxes = $state<string[]>(emptyBoxes());
  confirmBoxes = $state<string[]>(emptyBoxes());
  setError = $state('');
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
  d.codeBoxes = emptyBoxes();
  d.newBoxes = emptyBoxes();
  d.confirmBoxes = emptyBoxes();
  d.codeError = '';
  d.setError = '';
  d.sending = false;
  d.verifying = false;
  d.resend.reset();
  app.passcodeCooldown.start(PASSCODE_BUTTON_COOLDOWN_SECONDS);
  await sendDialogCode();
}

export function closePasscodeDialog(): void {
  dialogGeneration++;
  passcodeDialog.open = false;
  passcodeDialog.sending = false;
  passcodeDialog.verifying = false;
  passcodeDialog.resend.stop();
}

/** On opening and by "Resend OTP". */
export async function sendDialogCode(): Promise<void> {
  const d = passcodeDialog;
  const gen = dialogGeneration;
  d.sending = true;
  d.codeError = '';
  d.codeBoxes = emptyBoxes();
  let sent = false;
  let error = '';
  try {
    const r = (await invoke('send_otp', { vendorId: app.vendorId })) as OtpReply | null;
    if (r && r.success === true && typeof r.requestId === 'string' && r.requestId !== '') {
      if (gen === dialogGeneration) d.requestId = r.requestId;
      sent = true;
    } else {
      error = (r && typeof r.message === 'string' && r.message) || TEXT.sendFailed;
    }
  } catch (e) {
    error = errorText(e);
  }
  if (gen !== dialogGeneration) return;
  d.sending = false;
  if (sent) {
    d.resend.start(DIALOG_RESEND_SECONDS);
    void focusById(dialogBoxId('code', 0));
  } else {
    d.codeError = error;
  }
}

async function verifyDialogCode(): Promise<void> {
  const d = passcodeDialog;
  const gen = dialogGeneration;
  if (!allFilled(d.codeBoxes) || !d.requestId) return;
  d.verifying = true;
  let ok = false;
  let error = '';
  let refocus = false;
  try {
    const r = (await invoke('verify_otp', {
      vendorId: app.vendorId,
      requestId: d.requestId,
      otp: d.codeBoxes.join(''),
    })) as OtpReply | null;
    if (r && r.success === true) ok = true;
    else {
      error = (r && typeof r.message === 'string' && r.message) || TEXT.invalidCode;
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
    void focusById(dialogBoxId('new', 0));
  } else {
    d.codeError = error;
    d.codeBoxes = emptyBoxes();
    if (refocus) void focusById(dialogBoxId('code', 0));
  }
}

function rowOf(row: DialogRow): string[] {
  const d = passcodeDialog;
  return row === 'code' ? d.codeBoxes : row === 'new' ? d.newBoxes : d.confirmBoxes;
}

/** Typing in box i of a dialog row: keeps the last digit and moves on. */
export function typeDialogBox(row: DialogRow, i: number, text: string): void {
  const boxes = rowOf(row);
  const digit = lastDigit(text);
  boxes[i] = digit;
  if (digit) {
    if (i < PASSCODE_LENGTH - 1) void focusById(dialogBoxId(row, i + 1));
    else if (row === 'new') void focusById(dialogBoxId('confirm', 0));
  }
  if (row === 'code' && allFilled(boxes)) void verifyDialogCode();
  if (row === 'confirm' && allFilled(boxes)) savePasscode();
}

export function dialogBoxBackspace(row: DialogRow, i: number, current: string): void {
  if (current === '' && i > 0) void focusById(dialogBoxId(row, i - 1));
}

function savePasscode(): void {
  const d = passcodeDialog;
  if (!allFilled(d.newBoxes) || !allFilled(d.confirmBoxes)) return;
  const entered = d.newBoxes.join('');
  if (entered !== d.confirmBoxes.join('')) {
    d.setError = TEXT.mismatch;
    d.confirmBoxes = emptyBoxes();
    void focusById(dialogBoxId('confirm', 0));
    return;
  }
  const hash = hashPasscode(entered);
  settings.passcodeHash.write(hash);
  app.passcodeHash = hash;
  d.setError = '';
  closePasscodeDialog();
}
