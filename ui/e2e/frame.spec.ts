import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  PAUSE_OFFSET_MS,
  fakeCalls,
  lumoraStorage,
  openPage,
  signIn,
  textOf,
  utcDate,
  type OpenOptions,
  type PageSession,
} from './support';

const HASH_1234 = '03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4';
const T0 = Date.UTC(2024, 4, 10, 9, 30, 0);

const sameDay = (at: number = T0): Record<string, string> => ({
  'lumora.vendorId': 'AB-CD-1234',
  'lumora.passcodeHash': HASH_1234,
  'lumora.lastLoginDate': utcDate(at),
});

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

async function open(opts: OpenOptions): Promise<Page> {
  s = await openPage(opts);
  return s.page;
}

async function focusedId(page: Page): Promise<string> {
  return page.evaluate(() => document.activeElement?.id ?? '');
}

async function unlock(page: Page, code = '1234'): Promise<void> {
  await page.locator('#lock-box-0').focus();
  await page.keyboard.type(code);
}

describe('start-up screens', () => {
  it('a first start shows the sign-in screen', async () => {
    const page = await open({});
    await expect.poll(() => page.locator('.phone-input').count()).toBe(1);
    expect(await page.locator('#lock-box-0').count()).toBe(0);
    expect(await page.locator('.app-header').count()).toBe(0);
    await expect
      .poll(async () => (await fakeCalls(page)).map((c) => c.command))
      .toEqual(['get_auth_token', 'list_printers']);
  });

  it('a same-day session with a passcode opens at the lock screen with the focus in the first box', async () => {
    const page = await open({ storage: sameDay(Date.now()) });
    await page.locator('#lock-box-0').waitFor();
    await expect.poll(() => focusedId(page)).toBe('lock-box-0');
    expect(await textOf(page, '.lock-screen')).toContain('Enter passcode to unlock');
  });

  it('a valid saved token without a passcode still opens the sign-in screen', async () => {
    const page = await open({
      storage: { ...sameDay(Date.now()), 'lumora.passcodeHash': '' },
      host: { savedSession: { token: 'tok', expiryMs: Date.now() + 3_600_000 } },
    });
    await page.locator('.phone-input').waitFor();
    expect(await page.locator('.app-header').count()).toBe(0);
  });
});

describe('lock and unlock', () => {
  it('signs in, sets a passcode through "Lock", locks and unlocks back to the same tab', async () => {
    const page = await open({ clockAt: T0 });
    await signIn(page);
    expect(await textOf(page, '.main-tab.active')).toBe('PHOTO');

    // "Lock" without a passcode opens the dialog instead of locking.
    await page.getByRole('button', { name: 'Lock' }).click();
    await page.locator('.modal').waitFor();
    expect(await textOf(page, '.modal-title')).toBe('Set Passcode');
    expect(await textOf(page, '.modal')).toContain('Confirm with OTP sent to AB-CD-1234');
    await expect.poll(() => focusedId(page)).toBe('passcode-code-0');
    await page.keyboard.type('4321');
    await expect.poll(() => focusedId(page)).toBe('passcode-new-0');
    await page.keyboard.type('1234');
    await expect.poll(() => focusedId(page)).toBe('passcode-confirm-0');
    await page.keyboard.type('1234');
    await expect.poll(() => page.locator('.modal').count()).toBe(0);
    expect((await lumoraStorage(page))['lumora.passcodeHash']).toBe(HASH_1234);

    await page.getByRole('button', { name: 'ONLINE PRINT ORDERS' }).click();
    await page.getByRole('button', { name: 'Lock' }).click();
    await page.locator('#lock-box-0').waitFor();
    expect(await page.locator('.app-header').count()).toBe(0);

    await unlock(page, '1111');
    await expect
      .poll(() => textOf(page, '.lock-screen .otp-error'))
      .toBe('Incorrect passcode. 4 attempts left before lockout.');
    expect(await page.locator('.otp-box.error').count()).toBe(4);
    await unlock(page);
    await page.locator('.app-header').waitFor();
    expect(await textOf(page, '.main-tab.active')).toBe('ONLINE PRINT ORDERS');
  });

  it('a lockout survives a reload and frees the boxes when it ends', async () => {
    const page = await open({
      clockAt: T0,
      pauseClock: true,
      storage: { ...sameDay(T0), 'lumora.passcodeFails': '4' },
    });
    const t = T0 + PAUSE_OFFSET_MS;
    await page.locator('#lock-box-0').waitFor();
    await unlock(page, '0000');
    await expect.poll(() => textOf(page, '.lock-screen .otp-error')).toBe('Too many attempts. Try again in 1m.');
    expect(await page.locator('#lock-box-0').isDisabled()).toBe(true);
    await page.clock.runFor(1_000);
    await expect.poll(() => textOf(page, '.lock-screen .otp-error')).toBe('Too many attempts. Try again in 59s.');
    expect(await lumoraStorage(page)).toMatchObject({
      'lumora.lockoutUntil': String(t + 60_000),
      'lumora.lockoutLevel': '1',
      'lumora.passcodeFails': '0',
    });

    await page.clock.runFor(9_000);
    await page.reload();
    await page.locator('#lock-box-0').waitFor();
    await expect.poll(() => textOf(page, '.lock-screen .otp-error')).toBe('Too many attempts. Try again in 50s.');
    expect(await page.locator('#lock-box-0').isDisabled()).toBe(true);

    await page.clock.runFor(50_000);
    await expect.poll(() => page.locator('#lock-box-0').isDisabled()).toBe(false);
    expect(await page.locator('.lock-screen .otp-error').count()).toBe(0);
    await expect.poll(() => focusedId(page)).toBe('lock-box-0');
    expect(await lumoraStorage(page)).not.toHaveProperty('lumora.lockoutUntil');

    // The level stayed raised: the next series warns of 2 minutes.
    for (let i = 0; i < 4; i++) await unlock(page, '0000');
    await expect
      .poll(() => textOf(page, '.lock-screen .otp-error'))
      .toBe('Incorrect — one more wrong attempt will lock out for 2m.');
  });
});

describe('the main layout', () => {
  it('disables "Settings" for 60 seconds after a sign-in, showing the seconds left', async () => {
    const page = await open({ clockAt: T0, pauseClock: true });
    await signIn(page);
    const settings = page.locator('.main-tab', { hasText: 'Settings' });
    expect(await settings.textContent()).toBe('Settings (60s)');
    expect(await settings.isDisabled()).toBe(true);
    await page.clock.runFor(18_000);
    await expect.poll(() => settings.textContent()).toBe('Settings (42s)');
    await page.clock.runFor(42_000);
    await expect.poll(() => settings.textContent()).toBe('Settings');
    expect(await settings.isDisabled()).toBe(false);
    await settings.click();
    await page.locator('.settings-content').waitFor();
  });

  it('logout clears the sign-in-bound state and keeps the rest', async () => {
    const kept = {
      'lumora.selectedFolder': '/srv/photos',
      'lumora.viewMode': 'grid',
      'lumora.paperPresets': '[{"name":"Only","width":1,"length":2}]',
      'lumora.photoPresets': '[]',
      'lumora.printSettings': '{"copies":2}',
      'lumora.lockoutLevel': '2',
      'lumora.onlinePrinter': 'Photo Printer',
      'lumora.onlinePaperType': 'A4',
      'lumora.printCode.42': 'A1010',
      'lumora.passcodeHash': HASH_1234,
    };
    const page = await open({
      clockAt: T0,
      pauseClock: true,
      storage: { ...kept, 'lumora.qrCode': 'data:image/png;base64,AA==' },
    });
    await signIn(page);
    expect((await lumoraStorage(page))['lumora.lastLoginDate']).toBe(utcDate(T0 + PAUSE_OFFSET_MS));
    await page.getByRole('button', { name: 'Logout' }).click();
    await page.locator('.phone-input').waitFor();
    expect(await page.locator('.phone-input').inputValue()).toBe('AB-CD-1234');
    expect(await lumoraStorage(page)).toEqual({ ...kept, 'lumora.vendorId': 'AB-CD-1234' });
    expect((await fakeCalls(page, 'clear_auth_token')).length).toBe(1);

    await signIn(page);
    const settings = page.locator('.main-tab', { hasText: 'Settings' });
    expect(await settings.textContent()).toBe('Settings (60s)');
    await page.getByRole('button', { name: 'Logout' }).click();
    await signIn(page);
    // A new sign-in starts the cooldown afresh; the logout before stopped the old one.
    expect(await settings.textContent()).toBe('Settings (60s)');
  });
});

describe('the Settings tab', () => {
  async function settingsTab(storage: Record<string, string> = {}): Promise<Page> {
    const page = await open({ storage: { ...sameDay(Date.now()), ...storage } });
    await page.locator('#lock-box-0').waitFor();
    await unlock(page);
    await page.locator('.main-tab', { hasText: 'Settings' }).click();
    await page.locator('.settings-content').waitFor();
    return page;
  }

  async function rows(page: Page): Promise<string[][]> {
    return page
      .locator('.preset-panel .preset-row:not(.preset-heading)')
      .evaluateAll((els) =>
        els.map((r) => Array.from(r.querySelectorAll('input')).map((i) => (i as HTMLInputElement).value)),
      );
  }

  it('lists the default presets, and edits persist across a reload', async () => {
    const page = await settingsTab();
    expect((await rows(page)).map((r) => r[0])).toEqual([
      'Passport Photo',
      '3R (L Size)',
      '4R (KG)',
      '5R (2L)',
      '6R',
      '8R',
      '10R',
      'A6',
      'A5',
      'A4',
    ]);
    expect(await textOf(page, '.preset-row:nth-child(2)')).toContain('inche(s)');

    const first = page.locator('.preset-panel .preset-row:not(.preset-heading)').first();
    await first.locator('input').nth(0).fill('Passport 2x2 ');
    await first.locator('input').nth(1).fill('');
    await page.getByRole('button', { name: 'Remove preset' }).nth(1).click();
    await page.getByRole('button', { name: '+ Add paper type' }).click();

    await page.getByRole('tab', { name: 'Photo Dimension' }).click();
    expect(await rows(page)).toEqual([['Passport', '3.5', '4.5']]);
    expect(await textOf(page, '.preset-panel')).toContain('cm');
    await page.getByRole('button', { name: '+ Add photo dimension' }).click();

    const stored = await lumoraStorage(page);
    const paper = JSON.parse(stored['lumora.paperPresets']);
    expect(paper[0]).toEqual({ name: 'Passport 2x2 ', width: null, length: 2 });
    expect(paper.map((p: { name: string }) => p.name).slice(1, 3)).toEqual(['4R (KG)', '5R (2L)']);
    expect(paper.at(-1)).toEqual({ name: 'New Paper', width: 6, length: 4 });
    expect(JSON.parse(stored['lumora.photoPresets'])).toEqual([
      { name: 'Passport', width: 3.5, length: 4.5 },
      { name: 'New Size', width: 3.5, length: 4.5 },
    ]);

    await page.reload();
    await page.locator('#lock-box-0').waitFor();
    await unlock(page);
    await page.locator('.main-tab', { hasText: 'Settings' }).click();
    // The preset tab shown is forgotten: paper again.
    expect(await textOf(page, '.preset-tab.active')).toBe('Paper Type');
    const after = await rows(page);
    expect(after[0]).toEqual(['Passport 2x2 ', '', '2']);
    expect(after).toHaveLength(10);
    expect(after.at(-1)).toEqual(['New Paper', '6', '4']);
  });

  it('chooses the photo folder through the folder dialog; cancelling keeps it', async () => {
    const page = await settingsTab({ 'lumora.selectedFolder': '/old/place' });
    expect(await textOf(page, '.folder-path')).toBe('/old/place');
    await page.getByRole('button', { name: 'Browse' }).click();
    await expect.poll(async () => (await fakeCalls(page, 'dialog_open')).length).toBe(1);
    expect((await fakeCalls(page, 'dialog_open'))[0].args).toEqual({ options: { directory: true, multiple: false } });
    expect(await textOf(page, '.folder-path')).toBe('/old/place');

    await page.evaluate(() =>
      (window as unknown as { __lumora_fake: { setReply(c: string, r: unknown): void } }).__lumora_fake.setReply(
        'dialog_open',
        { value: '/new/place' },
      ),
    );
    await page.getByRole('button', { name: 'Browse' }).click();
    await expect.poll(() => textOf(page, '.folder-path')).toBe('/new/place');
    expect((await lumoraStorage(page))['lumora.selectedFolder']).toBe('/new/place');
  });

  it('the passcode button reads "Set" before a passcode exists and shows its cooldown once used', async () => {
    const page = await settingsTab();
    const button = page.locator('.passcode-button');
    expect(await textOf(page, '.passcode-button')).toBe('Update');
    await button.click();
    await page.locator('.modal').waitFor();
    expect(await textOf(page, '.modal-title')).toBe('Update Passcode');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(() => page.locator('.modal').count()).toBe(0);
    expect(await textOf(page, '.passcode-button')).toMatch(/^Update \(\d+s\)$/);
    expect(await button.isDisabled()).toBe(true);

    await s!.close();
    s = undefined;
    const fresh = await open({ clockAt: T0, pauseClock: true, storage: { 'lumora.vendorId': 'AB-CD-1234' } });
    await signIn(fresh);
    await fresh.clock.runFor(60_000);
    await fresh.locator('.main-tab', { hasText: 'Settings' }).click();
    expect(await textOf(fresh, '.passcode-button')).toBe('Set');
    await fresh.locator('.passcode-button').click();
    expect(await textOf(fresh, '.modal-title')).toBe('Set Passcode');
    // A click inside the box keeps it; one on the overlay outside closes it.
    await fresh.locator('.modal-title').click();
    expect(await fresh.locator('.modal').count()).toBe(1);
    await fresh.mouse.click(5, 5);
    await expect.poll(() => fresh.locator('.modal').count()).toBe(0);
    // "Lock" without a passcode opens it again with a new code, within the button's cooldown.
    await fresh.getByRole('button', { name: 'Lock' }).click();
    await fresh.locator('.modal').waitFor();
    await expect.poll(async () => (await fakeCalls(fresh, 'send_otp')).length).toBe(3);
  });
});
