/** Rules of the page shell, free of state and timers. */

export type Screen = 'sign-in' | 'lock' | 'main';
export type MainTab = 'photo' | 'online' | 'settings';

export const SETTINGS_COOLDOWN_SECONDS = 60;
export const SESSION_EXPIRED_TEXT =
  'Your online session has expired. Log out and sign in again with OTP to view orders.';

/** Locked wins over signed in; with neither, the sign-in screen. */
export function selectScreen(flags: { signedIn: boolean; locked: boolean }): Screen {
  if (flags.locked) return 'lock';
  if (flags.signedIn) return 'main';
  return 'sign-in';
}

export interface SavedSessionLike {
  token?: unknown;
  expiryMs?: unknown;
}

/**
 * Seconds until a saved session expires, at least 1, or null when the record
 * is absent, malformed or already expired.
 */
export function sessionSecondsLeft(saved: unknown, nowMs: number): number | null {
  if (!saved || typeof saved !== 'object') return null;
  const { token, expiryMs } = saved as SavedSessionLike;
  if (typeof token !== 'string' || typeof expiryMs !== 'number' || !Number.isFinite(expiryMs)) return null;
  if (expiryMs <= nowMs) return null;
  return Math.max(1, Math.floor((expiryMs - nowMs) / 1000));
}

/**
 * Whether a start (or a session expiry) goes to the lock screen: a passcode is
 * set and the last sign-in with a one-time password was today (UTC). At start
 * a stored Vendor ID is needed as well.
 */
export function sameDaySession(opts: {
  passcodeHash: string | null;
  lastLoginDate: string | null;
  today: string;
}): boolean {
  return !!opts.passcodeHash && opts.lastLoginDate === opts.today;
}

export function lockAtStart(opts: {
  vendorId: string;
  passcodeHash: string | null;
  lastLoginDate: string | null;
  today: string;
}): boolean {
  return opts.vendorId !== '' && sameDaySession(opts);
}

/** "Settings", or "Settings (42s)" while the cooldown runs. */
export function withSecondsLeft(label: string, seconds: number): string {
  return seconds > 0 ? `${label} (${seconds}s)` : label;
}
