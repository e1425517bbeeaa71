import { afterEach, describe, expect, it } from 'vitest';
import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';
import { openPage, utcDate, type PageSession } from './support';

// Screenshots for looking at the frame by eye: e2e/output/*.png.
const OUT = resolve(__dirname, 'output');
const HASH_1234 = '03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4';

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

describe.each(['light', 'dark'] as const)('frame screenshots (%s)', (scheme) => {
  it('lock screen, main layout and Settings tab', async () => {
    await mkdir(OUT, { recursive: true });
    s = await openPage({
      colorScheme: scheme,
      storage: {
        'lumora.vendorId': 'AB-CD-1234',
        'lumora.passcodeHash': HASH_1234,
        'lumora.lastLoginDate': utcDate(),
        'lumora.selectedFolder': '/home/shop/Pictures/Customers',
      },
    });
    const { page } = s;
    await page.locator('#lock-box-0').waitFor();
    await page.screenshot({ path: `${OUT}/lock-${scheme}.png` });
    await page.keyboard.type('1234');
    await page.locator('.app-header').waitFor();
    await page.screenshot({ path: `${OUT}/main-${scheme}.png` });
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.locator('.settings-content').waitFor();
    await page.screenshot({ path: `${OUT}/settings-${scheme}.png`, fullPage: true });
    await page.getByRole('button', { name: 'Update' }).click();
    await page.locator('.modal').waitFor();
    await page.screenshot({ path: `${OUT}/passcode-dialog-${scheme}.png` });
    expect(await page.locator('.modal-title').textContent()).toBe('Update Passcode');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: 'Lock' }).click();
    await page.locator('#lock-box-0').waitFor();
    for (let i = 0; i < 4; i++) await page.keyboard.type('0000');
    await page.locator('.otp-error').waitFor();
    await page.screenshot({ path: `${OUT}/lock-warning-${scheme}.png` });
    await page.keyboard.type('0000');
    await page.locator('.otp-box:disabled').first().waitFor();
    await page.screenshot({ path: `${OUT}/lock-lockout-${scheme}.png` });
  });
});
