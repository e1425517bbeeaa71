import { afterEach, describe, it } from 'vitest';
import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';
import { openPage, setReply, type PageSession } from './support';
import { DOCUMENTS, ORDERS, openOnlineTab, orderHeader, pauseClock, signIn, waitForText } from './online-support';

// Pictures of the online screens for checking by eye; written only when asked
// for (LUMORA_SHOTS=1 npm run e2e:only -- online-look), as they assert nothing.
const OUT = resolve(__dirname, 'output/online');
const wanted = !!process.env.LUMORA_SHOTS;

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

const START = Date.UTC(2026, 11, 15, 9, 0, 0);

describe.skipIf(!wanted)('online screens, pictured', () => {
  it.each(['light', 'dark'] as const)('%s', async (scheme) => {
    await mkdir(OUT, { recursive: true });
    s = await openPage({
      colorScheme: scheme,
      viewport: { width: 1000, height: 700 },
      clockAt: START,
      host: {
        replies: {
          list_orders: { value: ORDERS },
          list_documents: { value: DOCUMENTS },
          verify_otp: { value: { success: false, message: 'Incorrect OTP' } },
        },
      },
    });
    const { page } = s;
    await pauseClock(page);
    const shot = (name: string) => page.screenshot({ path: `${OUT}/${scheme}-${name}.png` });

    await page.locator('.phone-input').pressSequentially('ab-cd-12');
    await page.locator('.phone-input').press('Enter');
    await shot('1-vendor-invalid');
    await page.locator('.phone-input').pressSequentially('34');
    await page.getByRole('button', { name: 'Send OTP' }).click();
    await page.locator('.otp-box').first().waitFor();
    await page.keyboard.type('12');
    await shot('2-otp-typing');
    await page.keyboard.type('34');
    await waitForText(page, '.otp-error', 'Incorrect OTP');
    await page.clock.runFor(12_000);
    await shot('3-otp-refused');
    await page.clock.runFor(30_000);
    await shot('4-otp-resend');

    await setReply(page, 'verify_otp', null);
    await page.locator('.otp-box').first().focus();
    await page.keyboard.type('1234');
    await page.getByRole('button', { name: 'Logout' }).waitFor();
    await openOnlineTab(page);
    await orderHeader(page, 'Asha Perera').first().waitFor();
    await shot('5-orders');
    await orderHeader(page, 'Asha Perera').click();
    await page.locator('.print-code-input').fill('ab12');
    await page.getByRole('button', { name: 'Confirm' }).click();
    await shot('6-code-dialog-error');
    await page.locator('.print-code-input').fill('a1010');
    await page.getByRole('button', { name: 'Confirm' }).click();
    await page.locator('.doc-card').first().waitFor();
    await shot('7-open-order');
    await page.locator('.doc-card').nth(1).click();
    await setReply(page, 'print_document', { error: 'Failed to fetch document (status 404 Not Found)' });
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await waitForText(page, '.modal .online-error', 'Failed to fetch document (status 404 Not Found)');
    await shot('8-print-dialog');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: 'Print Done! Remove from list' }).click();
    await page.clock.runFor(2000);
    await shot('9-countdown');
    await page.locator('.complete-cancel-btn').click();
    // a stand-in for the shop's code, big enough to judge the layout by
    const qr = await page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = c.height = 200;
      const g = c.getContext('2d')!;
      g.fillStyle = '#fff';
      g.fillRect(0, 0, 200, 200);
      g.fillStyle = '#000';
      for (let y = 0; y < 20; y++) for (let x = 0; x < 20; x++) if ((x * 7 + y * 3 + x * y) % 5 < 2) g.fillRect(x * 10, y * 10, 10, 10);
      return c.toDataURL('image/png');
    });
    await setReply(page, 'fetch_qr_code', { value: qr });
    await page.getByRole('button', { name: 'Generate QR for Customers' }).click();
    await page.locator('.qr-image').waitFor();
    await shot('10-qr-dialog');
  });
});
