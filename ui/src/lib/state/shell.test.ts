import { describe, expect, it } from 'vitest';
import { lockAtStart, selectScreen, sessionSecondsLeft, withSecondsLeft } from './shell';

describe('screen selection', () => {
  it.each([
    [false, false, 'sign-in'],
    [true, false, 'main'],
    [false, true, 'lock'],
    [true, true, 'lock'],
  ] as const)('signed in %s, locked %s → %s', (signedIn, locked, screen) => {
    expect(selectScreen({ signedIn, locked })).toBe(screen);
  });
});

describe('saved session', () => {
  const now = 1_700_000_000_000;
  it.each([
    ['valid for an hour', { token: 't', expiryMs: now + 3_600_000 }, 3600],
    ['fraction of a second left', { token: 't', expiryMs: now + 400 }, 1],
    ['1.9 seconds left', { token: 't', expiryMs: now + 1_900 }, 1],
    ['expired', { token: 't', expiryMs: now - 1 }, null],
    ['expiring now', { token: 't', expiryMs: now }, null],
    ['none', null, null],
    ['no token', { expiryMs: now + 5_000 }, null],
    ['expiry not a number', { token: 't', expiryMs: '99' }, null],
  ])('%s', (_, saved, seconds) => {
    expect(sessionSecondsLeft(saved, now)).toBe(seconds);
  });
});

describe('lock at start', () => {
  const today = '2024-05-10';
  it.each([
    ['vendor, passcode, signed in today', 'AB-CD-1234', 'h', today, true],
    ['no passcode', 'AB-CD-1234', null, today, false],
    ['signed in yesterday', 'AB-CD-1234', 'h', '2024-05-09', false],
    ['never signed in', 'AB-CD-1234', 'h', null, false],
    ['no vendor ID', '', 'h', today, false],
  ])('%s', (_, vendorId, passcodeHash, lastLoginDate, expected) => {
    expect(lockAtStart({ vendorId, passcodeHash, lastLoginDate, today })).toBe(expected);
  });
});

describe('cooldown labels', () => {
  it('adds the seconds left only while counting', () => {
    expect(withSecondsLeft('Settings', 42)).toBe('Settings (42s)');
    expect(withSecondsLeft('Settings', 0)).toBe('Settings');
    expect(withSecondsLeft('Update', 57)).toBe('Update (57s)');
  });
});
