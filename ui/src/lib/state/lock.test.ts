import { describe, expect, it } from 'vitest';
import { durationText, hashPasscode, registerWrongEntry, remainingSeconds } from './lock';

describe('duration text', () => {
  it.each([
    [45, '45s'],
    [0, '0s'],
    [59, '59s'],
    [60, '1m'],
    [90, '1m 30s'],
    [61, '1m 1s'],
    [3600, '60m'],
    [119, '1m 59s'],
  ])('%i seconds read %s', (s, text) => {
    expect(durationText(s)).toBe(text);
  });
});

describe('a series of wrong entries', () => {
  const T = 1_000_000;

  it('at level 0 counts down the attempts, warns, then locks for 1 minute', () => {
    let state = { fails: 0, level: 0 };
    const messages: string[] = [];
    for (let i = 0; i < 4; i++) {
      const out = registerWrongEntry(state, T);
      expect(out.lockoutEnd).toBeNull();
      messages.push(out.message);
      state = out;
    }
    expect(messages).toEqual([
      'Incorrect passcode. 4 attempts left before lockout.',
      'Incorrect passcode. 3 attempts left before lockout.',
      'Incorrect passcode. 2 attempts left before lockout.',
      'Incorrect — one more wrong attempt will lock out for 1m.',
    ]);
    const fifth = registerWrongEntry(state, T);
    expect(fifth).toEqual({ fails: 0, level: 1, lockoutEnd: T + 60_000, message: 'Too many attempts. Locked for 1m.' });
  });

  it.each([
    [0, 1, '1m'],
    [1, 2, '2m'],
    [2, 5, '5m'],
    [3, 15, '15m'],
    [4, 60, '60m'],
  ])('level %i locks for %i minutes and warns with %s', (level, minutes, text) => {
    const warn = registerWrongEntry({ fails: 3, level }, T);
    expect(warn.message).toBe(`Incorrect — one more wrong attempt will lock out for ${text}.`);
    const out = registerWrongEntry({ fails: 4, level }, T);
    expect(out.lockoutEnd).toBe(T + minutes * 60_000);
    expect(out.level).toBe(Math.min(level + 1, 4));
    expect(out.message).toBe(`Too many attempts. Locked for ${text}.`);
  });

  it('a stored count of 4 makes the very next wrong entry a lockout', () => {
    expect(registerWrongEntry({ fails: 4, level: 0 }, T).lockoutEnd).toBe(T + 60_000);
  });

  it('stays at the highest level once there', () => {
    expect(registerWrongEntry({ fails: 4, level: 4 }, T).level).toBe(4);
    expect(registerWrongEntry({ fails: 4, level: 9 }, T).lockoutEnd).toBe(T + 3_600_000);
  });
});

describe('lockout remaining', () => {
  it('rounds up to whole seconds and never goes below 0', () => {
    expect(remainingSeconds(60_000, 0)).toBe(60);
    expect(remainingSeconds(60_000, 1)).toBe(60);
    expect(remainingSeconds(60_000, 1_000)).toBe(59);
    expect(remainingSeconds(60_000, 59_999)).toBe(1);
    expect(remainingSeconds(60_000, 60_000)).toBe(0);
    expect(remainingSeconds(60_000, 90_000)).toBe(0);
  });
});

describe('passcode hash', () => {
  it('is SHA-256 of the four digits as text, lower-case hex', () => {
    expect(hashPasscode('1234')).toBe('03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4');
    expect(hashPasscode('0000')).toBe('9af15b336e6a9619928537df30b2e6a2376569fcf9d7e773eccede65606529a0');
  });
});
