import { afterEach, describe, expect, it } from 'vitest';
import { fakeCalls, lumoraStorage, openPage, setReply, type PageSession } from './support';
import { pauseClock, texts, waitForText, POLL } from './online-support';

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

const START = Date.UTC(2026, 11, 15, 9, 0, 0);

describe('vendor sign-in', () => {
  it('sends, refuses a code, offers the resend after 40 s and signs in', async () => {
    s = await openPage({ clockAt: START });
    const { page } = s;
    await pauseClock(page);
    const field = page.locator('.phone-input');
    const send = page.getByRole('button', { name: 'Send OTP' });

    // formatting as typed, one key at a time; a hyphen typed early vanishes
    await field.pressSequentially('ab-');
    expect(await field.inputValue()).toBe('AB');
    expect(await send.isDisabled()).toBe(true);
    await field.press('Enter');
    await waitForText(page, '.otp-error', 'Enter a valid Vendor ID (AA-AA-0000)');
    await field.pressSequentially('cd12345');
    expect(await field.inputValue()).toBe('AB-CD-1234');
    expect(await send.isEnabled()).toBe(true);

    await setReply(page, 'verify_otp', { value: { success: false, message: 'Incorrect OTP' } });
    await send.click();
    await waitForText(page, '.vendor-subtitle', 'Sent to AB-CD-1234');
    expect(await fakeCalls(page, 'send_otp')).toEqual([{ command: 'send_otp', args: { vendorId: 'AB-CD-1234' } }]);
    await waitForText(page, '.otp-progress', 'Retry in 40s');
    const boxes = page.locator('.otp-box');
    await expect.poll(() => boxes.first().evaluate((el) => el === document.activeElement), POLL).toBe(true);

    // a letter leaves the box empty; digits move the focus on; the fourth verifies
    await page.keyboard.type('x');
    expect(await boxes.first().inputValue()).toBe('');
    await page.keyboard.type('9876');
    await waitForText(page, '.otp-error', 'Incorrect OTP');
    expect(await fakeCalls(page, 'verify_otp')).toEqual([
      { command: 'verify_otp', args: { vendorId: 'AB-CD-1234', requestId: 'req-1', otp: '9876' } },
    ]);
    expect(await boxes.evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))).toEqual(['', '', '', '']);
    expect(await boxes.evaluateAll((els) => els.every((e) => e.classList.contains('error')))).toBe(true);

    // Backspace in an empty box steps back to the one before
    await page.keyboard.type('12');
    expect(await boxes.nth(2).evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.press('Backspace');
    expect(await boxes.nth(1).evaluate((el) => el === document.activeElement)).toBe(true);

    await page.clock.runFor(39_000);
    await waitForText(page, '.otp-progress', 'Retry in 1s');
    await page.clock.runFor(1_000);
    const resend = page.getByRole('button', { name: 'Resend OTP' });
    await resend.waitFor();
    await setReply(page, 'send_otp', { value: { success: true, requestId: 'req-2' } });
    await setReply(page, 'verify_otp', null);
    await resend.click();
    await waitForText(page, '.otp-progress', 'Retry in 40s');

    await boxes.first().focus();
    await page.keyboard.type('1234');
    await page.getByRole('button', { name: 'Logout' }).waitFor();
    expect((await fakeCalls(page, 'verify_otp')).at(-1)?.args).toEqual({
      vendorId: 'AB-CD-1234',
      requestId: 'req-2',
      otp: '1234',
    });
    const stored = await fakeCalls(page, 'store_auth_token');
    expect(stored.map((c) => c.args.token)).toEqual(['token-1']);
    expect(stored[0].args.expiryMs).toBe((await page.evaluate(() => Date.now())) + 3600_000);
    expect((await lumoraStorage(page))['lumora.vendorId']).toBe('AB-CD-1234');
  });

  it('shows a failed send in the Vendor ID step and "Change Vendor ID" goes back with the ID kept', async () => {
    s = await openPage({ host: { replies: { send_otp: { value: { success: false } } } } });
    const { page } = s;
    await page.locator('.phone-input').fill('ZZ-YY-0001');
    await page.getByRole('button', { name: 'Send OTP' }).click();
    await waitForText(page, '.otp-error', 'Failed to send OTP');
    expect(await page.locator('.otp-box').count()).toBe(0);

    await setReply(page, 'send_otp', null);
    await page.getByRole('button', { name: 'Send OTP' }).click();
    await page.locator('.otp-box').first().waitFor();
    expect(await texts(page, '.otp-error')).toEqual([]);
    await page.getByRole('button', { name: 'Change Vendor ID' }).click();
    expect(await page.locator('.phone-input').inputValue()).toBe('ZZ-YY-0001');
  });
});
