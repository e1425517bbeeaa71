/** Rules of the passcode lock, free of state and timers. */
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';

export const WRONG_ENTRIES_BEFORE_LOCKOUT = 5;
/** Lockout length in minutes, by level. */
export const LOCKOUT_MINUTES = [1, 2, 5, 15, 60] as const;
export const HIGHEST_LEVEL = 4;
export const DIALOG_RESEND_SECONDS = 40;
export const PASSCODE_BUTTON_COOLDOWN_SECONDS = 60;

export const TEXT = {
  mismatch: 'Passcodes do not match.',
} as const;

/** 45s, 1m, 1m 30s, 60m. */
export function durationText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  const r = s % 60;
  return r > 0 ? `${m}m ${r}s` : `${m}m`;
}

export function clampLevel(level: number): number {
  return Math.min(Math.max(0, Math.trunc(level) || 0), HIGHEST_LEVEL);
}

export function lockoutMinutes(level: number): number {
  return LOCKOUT_MINUTES[clampLevel(level)];
}

export interface WrongEntryState {
  fails: number;
  level: number;
}

export interface WrongEntryOutcome extends WrongEntryState {
  /** Set when this entry starts a lockout: its end in ms since the epoch. */
  lockoutEnd: number | null;
  message: string;
}

/** One wrong passcode: the new count and level, the lock message, and a lockout if one starts. */
export function registerWrongEntry(state: WrongEntryState, nowMs: number): WrongEntryOutcome {
  const fails = Math.max(0, Math.trunc(state.fails) || 0) + 1;
  const level = clampLevel(state.level);
  if (fails >= WRONG_ENTRIES_BEFORE_LOCKOUT) {
    const minutes = lockoutMinutes(level);
    return {
      fails: 0,
      level: Math.min(level + 1, HIGHEST_LEVEL),
      lockoutEnd: nowMs + minutes * 60_000,
      message: `Too many attempts. Locked for ${durationText(minutes * 60)}.`,
    };
  }
  const left = WRONG_ENTRIES_BEFORE_LOCKOUT - fails;
  const message =
    left === 1
      ? `Incorrect — one more wrong attempt will lock out for ${durationText(lockoutMinutes(level) * 60)}.`
      : `Incorrect passcode. ${left} attempts left before lockout.`;
  return { fails, level, lockoutEnd: null, message };
}

/** Whole seconds left of a lockout, recomputed from its end so sleeps and restarts keep it right. */
export function remainingSeconds(lockoutEnd: number, nowMs: number): number {
  return Math.max(0, Math.ceil((lockoutEnd - nowMs) / 1000));
}

export function lockedOutText(remaining: number): string {
  return `Too many attempts. Try again in ${durationText(remaining)}.`;
}

/**
 * SHA-256 of the digits as UTF-8 text, 64 lower-case hex digits. Computed in
 * script rather than through the browser's digest API, which exists only in
 * secure contexts and so depends on how the host registers its page scheme.
 */
export function hashPasscode(digits: string): string {
  return bytesToHex(sha256(utf8ToBytes(digits)));
}
