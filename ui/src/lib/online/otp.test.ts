import { describe, expect, it } from 'vitest';
import { readSendResult, readVerifyResult } from './otp';

describe('readSendResult', () => {
  it.each([
    [
      { success: true, requestId: 'r1' },
      { ok: true, requestId: 'r1' },
    ],
    [
      { success: true, requestId: '' },
      { ok: false, message: 'Failed to send OTP' },
    ],
    [{ success: true }, { ok: false, message: 'Failed to send OTP' }],
    [
      { success: false, message: 'Unknown vendor' },
      { ok: false, message: 'Unknown vendor' },
    ],
    [
      { requestId: 'r1', message: 'not yet' },
      { ok: false, message: 'not yet' },
    ],
    [
      { success: 'true', requestId: 'r1' },
      { ok: false, message: 'Failed to send OTP' },
    ],
    [
      { success: false, message: null },
      { ok: false, message: 'Failed to send OTP' },
    ],
    [{}, { ok: false, message: 'Failed to send OTP' }],
    [null, { ok: false, message: 'Failed to send OTP' }],
  ])('%j → %j', (result, outcome) => {
    expect(readSendResult(result)).toEqual(outcome);
  });
});

describe('readVerifyResult', () => {
  const refused = { ok: false, message: 'Invalid code. Please try again.' };
  it.each([
    [
      { success: true, token: 't', expiresInSeconds: 3600 },
      { ok: true, token: 't', expiresInSeconds: 3600 },
    ],
    [{ success: true, token: 't', expiresInSeconds: 0 }, refused],
    [{ success: true, token: 't' }, refused],
    [{ success: true, token: '', expiresInSeconds: 60 }, refused],
    [{ success: true, expiresInSeconds: 60 }, refused],
    [
      { success: false, message: 'Wrong OTP' },
      { ok: false, message: 'Wrong OTP' },
    ],
    [{ token: 't', expiresInSeconds: 60 }, refused],
    [null, refused],
  ])('%j → %j', (result, outcome) => {
    expect(readVerifyResult(result)).toEqual(outcome);
  });
});
