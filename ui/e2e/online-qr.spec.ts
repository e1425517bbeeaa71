import { afterEach, describe, expect, it } from 'vitest';
import { TINY_PNG, fakeCalls, lumoraStorage, openPage, setReply, type PageSession } from './support';
import { callCount, openOnlineTab, signIn, texts, waitForText, POLL } from './online-support';

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

async function openQr(page: PageSession['page']) {
  await page.getByRole('button', { name: 'Generate QR for Customers' }).click();
  await waitForText(page, '.modal-title', 'QR Code');
}

describe('shop QR dialog', () => {
  it('keeps the QR code across a reload, fetches it again after logout, and prints it', async () => {
    s = await openPage({ storage: { 'lumora.onlinePrinter': 'Photo Printer' } });
    const { page } = s;
    await signIn(page);
    await openOnlineTab(page);
    await openQr(page);
    await page.locator('.qr-image').waitFor();
    expect(await page.locator('.qr-image').getAttribute('src')).toBe(TINY_PNG);
    expect(await page.locator('.qr-image').getAttribute('alt')).toBe('QR code');
    expect(await texts(page, '.qr-size-note')).toEqual(['Prints at 3" × 3"']);
    expect(await page.locator('.qr-modal select').inputValue()).toBe('Photo Printer');
    expect(await fakeCalls(page, 'fetch_qr_code')).toEqual([{ command: 'fetch_qr_code', args: { token: 'token-1' } }]);
    expect(JSON.parse((await lumoraStorage(page))['lumora.qrCode'])).toEqual({
      vendorId: 'AB-CD-1234',
      dataUrl: TINY_PNG,
    });

    await setReply(page, 'print_qr', { error: 'No such printer' });
    await page.getByRole('button', { name: 'Print QR' }).click();
    await waitForText(page, '.qr-modal .online-error', 'No such printer');
    await setReply(page, 'print_qr', null);
    await page.locator('.qr-modal select').selectOption('Front Desk Printer');
    await page.getByRole('button', { name: 'Print QR' }).click();
    await expect.poll(() => page.locator('.modal').count(), POLL).toBe(0);
    expect((await fakeCalls(page, 'print_qr')).at(-1)?.args).toEqual({
      dataUrl: TINY_PNG,
      printer: 'Front Desk Printer',
    });
    expect((await lumoraStorage(page))['lumora.onlinePrinter']).toBe('Photo Printer');

    await page.reload();
    await signIn(page);
    await openOnlineTab(page);
    await openQr(page);
    await page.locator('.qr-image').waitFor();
    expect(await callCount(page, 'fetch_qr_code')).toBe(0);
    await page.getByRole('button', { name: 'Close' }).click();

    await page.getByRole('button', { name: 'Logout' }).click();
    expect((await lumoraStorage(page))['lumora.qrCode']).toBeUndefined();
    await setReply(page, 'fetch_qr_code', { error: 'Failed to fetch QR code (status 500 Internal Server Error)' });
    await signIn(page);
    await openOnlineTab(page);
    await openQr(page);
    await waitForText(page, '.qr-modal .online-error', 'Failed to fetch QR code (status 500 Internal Server Error)');
    expect(await page.getByRole('button', { name: 'Print QR' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Close' }).click();

    await setReply(page, 'fetch_qr_code', null);
    await openQr(page);
    await page.locator('.qr-image').waitFor();
    expect(await callCount(page, 'fetch_qr_code')).toBe(2);
  });
});
