import { beforeEach, describe, expect, it } from 'vitest';
import { HASH_1234, T0, TODAY, defaultHost, flush, loadPage } from './testing';

beforeEach(() => {
  localStorage.clear();
});

type Page = Awaited<ReturnType<typeof loadPage>>;

async function atLockScreen(extra: Record<string, string> = {}, host = defaultHost()): Promise<Page> {
  localStorage.setItem('lumora.vendorId', 'AB-CD-1234');
  localStorage.setItem('lumora.passcodeHash', HASH_1234);
  localStorage.setItem('lumora.lastLoginDate', TODAY);
  for (const [k, v] of Object.entries(extra)) localStorage.setItem(k, v);
  const p = await loadPage(host);
  await p.startUp();
  expect(p.session.screen).toBe('lock');
  return p;
}

async function enter(p: Page, code: string): Promise<void> {
  [...code].forEach((ch, i) => p.lockState.entry.type(i, ch));
  await flush();
}

describe('unlocking', () => {
  it('a correct passcode opens the main layout on the tab shown before and takes a valid saved session', async () => {
    const host = defaultHost().on('get_auth_token', () => ({ token: 'saved', expiryMs: T0 + 10_000 }));
    const p = await atLockScreen({}, host);
    p.layout.mainTab = 'settings';
    p.session.authToken = null;
    await enter(p, '1234');
    expect(p.session.screen).toBe('main');
    expect(p.layout.mainTab).toBe('settings');
    expect(p.session.authToken).toBe('saved');
    expect(p.layout.settingsCooldown.seconds).toBe(0);
    expect(p.lockState.entry.boxes).toEqual(['', '', '', '']);
  });

  it('a correct passcode with no valid session still opens the main layout', async () => {
    const p = await atLockScreen();
    await enter(p, '1234');
    expect(p.session.screen).toBe('main');
    expect(p.session.authToken).toBeNull();
  });

  it('refuses letters and keeps only the last digit of a box', async () => {
    const p = await atLockScreen();
    p.lockState.entry.type(0, 'a');
    expect(p.lockState.entry.boxes[0]).toBe('');
    p.lockState.entry.type(0, '19');
    expect(p.lockState.entry.boxes[0]).toBe('9');
  });
});

describe('the lockout series', () => {
  it('warns, locks for 1 minute, counts down from the end time and then frees the boxes', async () => {
    const p = await atLockScreen();
    for (const n of [4, 3, 2]) {
      await enter(p, '0000');
      expect(p.lockState.message).toBe(`Incorrect passcode. ${n} attempts left before lockout.`);
    }
    await enter(p, '0000');
    expect(p.lockState.message).toBe('Incorrect — one more wrong attempt will lock out for 1m.');
    expect(localStorage.getItem('lumora.passcodeFails')).toBe('4');
    await enter(p, '0000');
    expect(p.lockState.remaining).toBe(60);
    expect(p.lockState.lockedOut).toBe(true);
    expect(localStorage.getItem('lumora.lockoutUntil')).toBe(String(T0 + 60_000));
    expect(localStorage.getItem('lumora.lockoutLevel')).toBe('1');
    expect(localStorage.getItem('lumora.passcodeFails')).toBe('0');

    // Input is refused while locked out, even the right passcode.
    await enter(p, '1234');
    expect(p.session.screen).toBe('lock');
    expect(p.lockState.entry.boxes).toEqual(['', '', '', '']);

    p.clock.advance(1_000);
    expect(p.lockState.remaining).toBe(59);
    // A sleeping machine: the count is recomputed from the end, not decremented.
    p.clock.jump(30_000);
    p.clock.advance(1_000);
    expect(p.lockState.remaining).toBe(28);
    p.clock.advance(28_000);
    expect(p.lockState.lockedOut).toBe(false);
    expect(p.lockState.message).toBe('');
    expect(localStorage.getItem('lumora.lockoutUntil')).toBeNull();
    expect(p.clock.pending).toBe(0);
  });

  it('the next series warns of and locks for 2 minutes; a correct passcode resets to 1 minute', async () => {
    const p = await atLockScreen({ 'lumora.lockoutLevel': '1', 'lumora.passcodeFails': '3' });
    await enter(p, '0000');
    expect(p.lockState.message).toBe('Incorrect — one more wrong attempt will lock out for 2m.');
    await enter(p, '0000');
    expect(p.lockState.remaining).toBe(120);
    p.clock.advance(120_000);
    await enter(p, '1234');
    expect(p.session.screen).toBe('main');
    for (const k of ['lumora.passcodeFails', 'lumora.lockoutLevel', 'lumora.lockoutUntil']) {
      expect(localStorage.getItem(k)).toBeNull();
    }
    p.lockWindow();
    for (let i = 0; i < 4; i++) await enter(p, '0000');
    expect(p.lockState.message).toBe('Incorrect — one more wrong attempt will lock out for 1m.');
  });

  it('a stored fails count of 4 makes the next wrong entry a lockout', async () => {
    const p = await atLockScreen({ 'lumora.passcodeFails': '4' });
    await enter(p, '9999');
    expect(p.lockState.remaining).toBe(60);
  });

  it('a lockout stored as running continues after a restart', async () => {
    const p = await atLockScreen({ 'lumora.lockoutUntil': String(T0 + 45_000), 'lumora.lockoutLevel': '2' });
    expect(p.lockState.remaining).toBe(45);
    expect(p.lockState.level).toBe(2);
    p.clock.advance(45_000);
    expect(p.lockState.lockedOut).toBe(false);
  });

  it('a stored lockout in the past is ignored and its key stays', async () => {
    const p = await atLockScreen({ 'lumora.lockoutUntil': String(T0 - 1) });
    expect(p.lockState.lockedOut).toBe(false);
    expect(localStorage.getItem('lumora.lockoutUntil')).toBe(String(T0 - 1));
  });

  it('survives logout: the next lock shows the running countdown', async () => {
    const p = await atLockScreen({ 'lumora.passcodeFails': '4' });
    await enter(p, '0000');
    p.signOut();
    expect(p.lockState.remaining).toBe(60);
    expect(localStorage.getItem('lumora.lockoutUntil')).toBe(String(T0 + 60_000));
  });
});

describe('passcode dialog', () => {
  async function openDialog(host = defaultHost()) {
    const p = await loadPage(host);
    await p.startUp();
    p.session.vendorId = 'AB-CD-1234';
    await p.signInCompleted('tok', 3600);
    await p.openPasscodeDialog();
    return p;
  }

  const rows = { code: 'code', new: 'newCode', confirm: 'confirmCode' } as const;
  const typeRow = (p: Page, row: keyof typeof rows, digits: string) =>
    [...digits].forEach((d, i) => p.passcodeDialog[rows[row]].type(i, d));

  it('sets a passcode only after a verified code and a matching confirmation', async () => {
    const p = await openDialog();
    expect(p.passcodeDialog.step).toBe('otp');
    expect(p.passcodeDialog.resend.seconds).toBe(40);
    expect(p.passcodeDialog.cooldown.seconds).toBe(60);

    typeRow(p, 'code', '1111');
    await flush();
    expect(p.passcodeDialog.codeError).toBe('Invalid code. Please try again.');
    expect(p.passcodeDialog.code.boxes).toEqual(['', '', '', '']);
    expect(p.passcodeDialog.step).toBe('otp');

    typeRow(p, 'code', '4321');
    await flush();
    expect(p.host.callsOf('verify_otp').at(-1)).toEqual({ vendorId: 'AB-CD-1234', requestId: 'r1', otp: '4321' });
    expect(p.passcodeDialog.step).toBe('set');

    typeRow(p, 'new', '2468');
    typeRow(p, 'confirm', '2469');
    expect(p.passcodeDialog.setError).toBe('Passcodes do not match.');
    expect(p.passcodeDialog.confirmCode.boxes).toEqual(['', '', '', '']);
    expect(p.passcodeDialog.newCode.boxes).toEqual(['2', '4', '6', '8']);

    typeRow(p, 'confirm', '2468');
    expect(p.passcodeDialog.open).toBe(false);
    expect(localStorage.getItem('lumora.passcodeHash')).toMatch(/^[0-9a-f]{64}$/);
    expect(p.session.passcodeHash).toBe(localStorage.getItem('lumora.passcodeHash'));
    expect(p.session.screen).toBe('main');
  });

  it('shows the send failure: the service message, the fallback, or the error text', async () => {
    for (const [reply, text] of [
      [{ success: false, message: 'Vendor not found' }, 'Vendor not found'],
      [{ success: true }, 'Failed to send OTP'],
      [Promise.reject('network down'), 'network down'],
    ] as const) {
      const p = await openDialog(defaultHost().on('send_otp', () => reply));
      expect(p.passcodeDialog.codeError).toBe(text);
      expect(p.passcodeDialog.resend.seconds).toBe(0);
    }
  });

  it('does not touch the lockout state', async () => {
    localStorage.setItem('lumora.passcodeFails', '3');
    localStorage.setItem('lumora.lockoutLevel', '2');
    const p = await openDialog();
    typeRow(p, 'code', '4321');
    await flush();
    typeRow(p, 'new', '1111');
    typeRow(p, 'confirm', '1111');
    expect(localStorage.getItem('lumora.passcodeFails')).toBe('3');
    expect(localStorage.getItem('lumora.lockoutLevel')).toBe('2');
    expect(p.lockState.fails).toBe(3);
  });

  it('closing stops the resend countdown but not the button cooldown; reopening sends a new code', async () => {
    const p = await openDialog();
    p.clock.advance(5_000);
    p.closePasscodeDialog();
    p.clock.advance(5_000);
    expect(p.passcodeDialog.resend.seconds).toBe(35);
    expect(p.passcodeDialog.cooldown.seconds).toBe(50);
    await p.openPasscodeDialog();
    expect(p.host.callsOf('send_otp')).toHaveLength(2);
    expect(p.passcodeDialog.step).toBe('otp');
  });
});
