import { afterEach, describe, expect, it } from 'vitest';
import { launchBrowser, lumoraStorage, type TestBrowser } from './support';
import { openOnlineTab, orderHeader, texts, waitForText, POLL } from './online-support';
import { failures, hostCalls, installHostBridge, onlyCall, pageHostFromEnv, replyOf } from './real-host-bridge';

// The sign-in and order flow against the vendor simulator through the real
// host handlers (tests/page-host/run.sh starts both and sets the variables).
// Without them there is nothing to talk to, so plain `npm run e2e` skips it.
const host = pageHostFromEnv();
const VENDOR_ID = process.env.LUMORA_SIM_VENDOR_ID ?? 'KS-PH-1024';
const OTP = process.env.LUMORA_SIM_OTP ?? '1234';
const PRINT_CODES = Object.fromEntries(
  (process.env.LUMORA_SIM_PRINT_CODES ?? 'ord-20418:A1010,ord-20419:B2020,ord-20420:C3030')
    .split(',')
    .map((pair) => pair.split(':') as [string, string]),
);
const PRINTERS = ['Front Counter', 'Photo Lab Printer'];

/** The completion waits five real seconds and the machines are shared. */
const SLOW_POLL = { timeout: 30_000 };

let b: TestBrowser | undefined;
afterEach(async () => {
  await b?.close();
  b = undefined;
});

async function focusedBox(page: TestBrowser['page']): Promise<number> {
  return page.evaluate(() => [...document.querySelectorAll('.otp-box')].indexOf(document.activeElement as Element));
}

describe.skipIf(!host)('the page against the real host and the vendor simulator', () => {
  it('signs in, prints documents, completes an order and shows the shop QR code', async () => {
    b = await launchBrowser({ viewport: { width: 1024, height: 768 } });
    const { page } = b;
    const pageErrors: string[] = [];
    page.on('pageerror', (e) => pageErrors.push(String(e)));
    await installHostBridge(b.context, host!);
    await page.goto(host!.url);

    // start-up: no saved session in the fresh keyring; the printers from the shell backend
    await page.locator('.phone-input').waitFor();
    await expect.poll(async () => (await hostCalls(page, 'list_printers'))[0]?.outcome, POLL).toBeDefined();
    expect(replyOf(await onlyCall(page, 'list_printers'))).toEqual(PRINTERS);
    expect(replyOf(await onlyCall(page, 'get_auth_token'))).toBeNull();

    // sign-in: send, a refused code, the right code
    await page.locator('.phone-input').fill(VENDOR_ID.toLowerCase());
    expect(await page.locator('.phone-input').inputValue()).toBe(VENDOR_ID);
    await page.getByRole('button', { name: 'Send OTP' }).click();
    await waitForText(page, '.vendor-subtitle', `Sent to ${VENDOR_ID}`);
    const sent = await onlyCall(page, 'send_otp');
    expect(sent.args).toEqual({ vendorId: VENDOR_ID });
    const sendReply = replyOf(sent) as { success: boolean; requestId: string; message: string };
    expect(sendReply).toEqual({
      success: true,
      requestId: expect.stringMatching(/^req-/),
      message: expect.any(String),
    });
    expect(await texts(page, '.otp-progress')).toEqual([expect.stringMatching(/^Retry in \d+s$/)]);
    await expect.poll(() => focusedBox(page), POLL).toBe(0);

    const wrong = OTP === '0000' ? '1111' : '0000';
    await page.keyboard.type(wrong);
    await waitForText(page, '.otp-error', 'Invalid OTP. Please try again.');
    const refused = (await hostCalls(page, 'verify_otp'))[0];
    expect(refused.args).toEqual({ vendorId: VENDOR_ID, requestId: sendReply.requestId, otp: wrong });
    expect(replyOf(refused)).toEqual({ success: false, message: 'Invalid OTP. Please try again.' });
    const boxes = page.locator('.otp-box');
    expect(await boxes.evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))).toEqual(['', '', '', '']);
    await expect.poll(() => focusedBox(page), POLL).toBe(0);

    await page.keyboard.type(OTP);
    await page.getByRole('button', { name: 'Logout' }).waitFor();
    const verified = (await hostCalls(page, 'verify_otp'))[1];
    expect(verified.args).toEqual({ vendorId: VENDOR_ID, requestId: sendReply.requestId, otp: OTP });
    const session = replyOf(verified) as { success: boolean; token: string; expiresInSeconds: number };
    expect(session).toEqual({
      success: true,
      token: expect.stringMatching(/^[0-9a-f]{48}$/),
      expiresInSeconds: 3600,
      message: 'Login successful',
    });
    const token = session.token;
    await expect.poll(async () => (await hostCalls(page, 'store_auth_token'))[0]?.outcome, POLL).toBeDefined();
    const stored = await onlyCall(page, 'store_auth_token');
    expect(stored.args).toEqual({ token, expiryMs: expect.any(Number) });
    expect(replyOf(stored)).toBeNull();
    expect((await lumoraStorage(page))['lumora.vendorId']).toBe(VENDOR_ID);

    // the pending orders as the simulator lists them
    await openOnlineTab(page);
    await waitForText(page, '.order-header', '▸ Maya Fernandes #LUM-7Q2K-48213 2 docs View documents');
    expect(replyOf(await onlyCall(page, 'list_orders'))).toEqual([
      { orderId: 'ord-20418', username: 'Maya Fernandes', confirmationNumber: 'LUM-7Q2K-48213', documentCount: 2 },
      { orderId: 'ord-20419', username: 'Jonas Weber', confirmationNumber: 'LUM-3D9X-77120', documentCount: 1 },
      { orderId: 'ord-20420', username: 'Aiko Tanaka', documentCount: 3 },
    ]);
    expect((await onlyCall(page, 'list_orders')).args).toEqual({ token });
    expect(await texts(page, '.order-header')).toEqual([
      '▸ Maya Fernandes #LUM-7Q2K-48213 2 docs View documents',
      '▸ Jonas Weber #LUM-3D9X-77120 1 docs View documents',
      '▸ Aiko Tanaka 3 docs View documents',
    ]);
    expect(await texts(page, '.order-confirmation-last4')).toEqual(['48213', '77120']);

    // a mistyped print code: the service does not know it; a different code opens the order
    await orderHeader(page, 'Maya Fernandes').click();
    await waitForText(page, '.modal-title', 'Enter Print Code');
    await page.locator('.print-code-input').fill('Z9999');
    await page.getByRole('button', { name: 'Confirm' }).click();
    await waitForText(page, '.order-docs .online-error', 'Order not found.');
    await page.getByRole('button', { name: 'Enter a different print code' }).click();
    await waitForText(page, '.modal-title', 'Enter Print Code');
    const code = PRINT_CODES['ord-20418'];
    await page.locator('.print-code-input').fill(code.toLowerCase());
    await page.getByRole('button', { name: 'Confirm' }).click();
    await page.locator('.doc-card').first().waitFor();
    expect(await texts(page, '.doc-name')).toEqual(['Visa application form.pdf', 'passport-photo.jpg']);
    expect(await texts(page, '.doc-ext')).toEqual(['PDF', 'JPG']);
    const listings = await hostCalls(page, 'list_documents');
    expect(listings.map((c) => [c.args, c.outcome])).toEqual([
      [
        { token, orderId: 'ord-20418', printCode: 'Z9999' },
        { ok: false, error: 'Order not found.' },
      ],
      [
        { token, orderId: 'ord-20418', printCode: code },
        {
          ok: true,
          value: {
            orderId: 'ord-20418',
            documents: [
              { id: 'doc-5101', filename: 'Visa application form.pdf', extension: 'pdf' },
              { id: 'doc-5102', filename: 'passport-photo.jpg', extension: 'jpg' },
            ],
          },
        },
      ],
    ]);
    expect((await lumoraStorage(page))['lumora.printCode.ord-20418']).toBe(code);

    // print the PDF on the default printer and paper, then the photo on the second printer in greyscale
    await page.locator('.doc-card', { hasText: 'Visa application form.pdf' }).click();
    await waitForText(page, '.modal-title', 'Print Document');
    expect(await page.locator('.modal select').nth(0).inputValue()).toBe('Front Counter');
    expect(await page.locator('.modal select').nth(1).inputValue()).toBe('A4');
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await expect.poll(() => page.locator('.modal').count(), POLL).toBe(0);

    await page.locator('.doc-card', { hasText: 'passport-photo.jpg' }).click();
    await waitForText(page, '.modal-title', 'Print Document');
    await page.locator('.modal select').nth(0).selectOption('Photo Lab Printer');
    await page.locator('.orientation-toggle button', { hasText: 'Greyscale' }).click();
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await expect.poll(() => page.locator('.modal').count(), POLL).toBe(0);

    const prints = await hostCalls(page, 'print_document');
    const printed = { token, orderId: 'ord-20418', printCode: code, paperWidthIn: 8.27, paperLengthIn: 11.69 };
    expect(prints.map((c) => [c.args, c.outcome])).toEqual([
      [
        { ...printed, documentId: 'doc-5101', documentType: 'pdf', printer: 'Front Counter', colorMode: 'Color' },
        { ok: true, value: null },
      ],
      [
        {
          ...printed,
          documentId: 'doc-5102',
          documentType: 'jpg',
          printer: 'Photo Lab Printer',
          colorMode: 'Greyscale',
        },
        { ok: true, value: null },
      ],
    ]);

    // completion: the countdown runs out, both documents are marked, the order leaves the list
    await page.getByRole('button', { name: 'Print Done! Remove from list' }).click();
    expect(await texts(page, '.complete-countdown-label')).toEqual([expect.stringMatching(/^Removing in [1-5]s…$/)]);
    await expect
      .poll(() => texts(page, '.order-header'), SLOW_POLL)
      .toEqual(['▸ Jonas Weber #LUM-3D9X-77120 1 docs View documents', '▸ Aiko Tanaka 3 docs View documents']);
    expect((await hostCalls(page, 'mark_consumed')).map((c) => [c.args, c.outcome])).toEqual(
      ['doc-5101', 'doc-5102'].map((documentId) => [
        { token, orderId: 'ord-20418', documentId, printCode: code },
        { ok: true, value: null },
      ]),
    );
    const refreshed = (await hostCalls(page, 'list_orders')).map((c) => replyOf(c) as Array<{ orderId: string }>);
    expect(refreshed.map((list) => list.map((o) => o.orderId))).toEqual([
      ['ord-20418', 'ord-20419', 'ord-20420'],
      ['ord-20419', 'ord-20420'],
    ]);
    expect((await lumoraStorage(page))['lumora.printCode.ord-20418']).toBeUndefined();
    expect(await page.locator('.order-docs').count()).toBe(0);
    expect(await texts(page, '.online-error')).toEqual([]);

    // an order whose documents come as documentId / documentName / documentType
    await orderHeader(page, 'Jonas Weber').click();
    await waitForText(page, '.modal-title', 'Enter Print Code');
    await page.locator('.print-code-input').fill(PRINT_CODES['ord-20419']);
    await page.getByRole('button', { name: 'Confirm' }).click();
    await page.locator('.doc-card').first().waitFor();
    expect(await texts(page, '.doc-name')).toEqual(['boarding-pass.png']);
    expect(await texts(page, '.doc-ext')).toEqual(['PNG']);
    expect(replyOf((await hostCalls(page, 'list_documents')).at(-1))).toEqual({
      orderId: 'ord-20419',
      documents: [{ documentId: 'doc-5201', documentName: 'boarding-pass.png', documentType: 'png' }],
    });

    // the shop QR code: fetched once, shown as an image that decodes, printed on the printer
    // last chosen for documents
    await page.getByRole('button', { name: 'Generate QR for Customers' }).click();
    await waitForText(page, '.modal-title', 'QR Code');
    const image = page.locator('.qr-image');
    await image.waitFor();
    const fetched = await onlyCall(page, 'fetch_qr_code');
    expect(fetched.args).toEqual({ token });
    const dataUrl = replyOf(fetched) as string;
    expect(dataUrl).toMatch(/^data:image\/png;base64,[A-Za-z0-9+/]+={0,2}$/);
    expect(await image.getAttribute('src')).toBe(dataUrl);
    await expect
      .poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0), POLL)
      .toBe(true);
    expect(JSON.parse((await lumoraStorage(page))['lumora.qrCode']).dataUrl).toBe(dataUrl);
    expect(await page.locator('.qr-modal select').inputValue()).toBe('Photo Lab Printer');
    await page.getByRole('button', { name: 'Print QR' }).click();
    await expect.poll(() => page.locator('.modal').count(), POLL).toBe(0);
    const qrPrint = await onlyCall(page, 'print_qr');
    expect([qrPrint.args, qrPrint.outcome]).toEqual([
      { dataUrl, printer: 'Photo Lab Printer' },
      { ok: true, value: null },
    ]);

    // the only failure of the whole run was the mistyped print code
    expect(failures(await hostCalls(page))).toEqual([['list_documents', 'Order not found.']]);
    expect(pageErrors).toEqual([]);

    // the saved session comes back from the keyring as the page stored it
    await page.reload();
    await page.locator('.phone-input').waitFor();
    await expect.poll(async () => (await hostCalls(page, 'get_auth_token'))[0]?.outcome, POLL).toBeDefined();
    expect(replyOf(await onlyCall(page, 'get_auth_token'))).toEqual({ token, expiryMs: stored.args.expiryMs });
  });

  it('answers only calls that carry its token, and names unknown commands like the window does', async () => {
    const call = (command: string, headers: Record<string, string>) =>
      fetch(new URL(`__invoke/${command}`, host!.url), { method: 'POST', headers, body: '{}' });
    for (const headers of [{}, { 'X-Lumora-Bridge': 'not-the-token' }] as Array<Record<string, string>>) {
      const refused = await call('list_printers', headers);
      expect([refused.status, await refused.text()]).toEqual([403, 'Not allowed']);
    }
    const unknown = await call('no_such_command', { 'X-Lumora-Bridge': host!.token });
    expect([unknown.status, await unknown.text()]).toEqual([500, 'Command no_such_command not found']);
  });
});
