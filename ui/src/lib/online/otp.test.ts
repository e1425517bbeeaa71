import { describe, expect, it } from 'vitest';
import { boxDigit, joinedCode, readSendResult, readVerifyResult } from './otp';

describe('boxDigit', () => {
  it.each([
    ['7', '7'],
    ['a', ''],
    ['', ''],
    ['37', '7'],
    ['3a', '3'],
    ['٣', ''], // only 0 to 9 count as digits
  ])('%j keeps %j', (typed, kept) => {
    expect(boxDigit(typed)).toBe(kept);
  });
});

describe('joinedCode', () => {
  it.each([
    [['1', '2', '3', '4'], '1234'],
    [['1', '', '3', '4'], null],
    [['', '', '', ''], null],
  ])('%j → %j', (boxes, code) => {
    expect(joinedCode(boxes)).toBe(code);
  });
});

describe('readSendResult', () => {
  it.each([
    [{ success: true, requestId: 'r1' }, { ok: true, requestId: 'r1' }],
    [{ success: true, requestId: '' }, { ok: false, message: 'Failed to send OTP' }],
    [{ success: true }, { ok: false, message: 'Failed to send OTP' }],
    [{ success: false, message: 'Unknown vendor' }, { ok: false, message: 'Unknown vendor' }],
    [{ requestId: 'r1', message: 'not yet' }, { ok: false, message: 'not yet' }],
    [{ success: 'true', requestId: 'r1' }, { ok: false, message: 'Failed to send OTP' }],
    [{ success: false, message: null }, { ok: false, message: 'Failed to send OTP' }],
    [{}, { ok: false, message: 'Failed to send OTP' }],
    [null, { ok: false, message: 'Failed to send OTP' }],
  ])('%j → %j', (result, outcome) => {
    expect(readSendResult(result)).toEqual(outcome);
  });
});

describe('readVerifyResult', () => {
  const refused = { ok: false, message: 'Invalid code. Please try again.' };
  it.each([
    [{ success: true, token: 't', expiresInSeconds: 3600 }, { ok: true, token: 't', expiresInSeconds: 3600 }],
    [{ success: true, token: 't', expiresInSeconds: 0 }, refused],
    [{ success: true, token: 't' }, refused],
    [{ success: true, token: '', expiresInSeconds: 60 }, refused],
    [{ success: true, expiresInSeconds: 60 }, refused],
    [{ success: false, message: 'Wrong OTP' }, { ok: false, message: 'Wrong OTP' }],
    [{ token: 't', expiresInSeconds: 60 }, refused],
    [null, refused],
  ])('%j → %j', (result, outcome) => {
    expect(readVerifyResult(result)).toEqual(outcome);
  });
});
