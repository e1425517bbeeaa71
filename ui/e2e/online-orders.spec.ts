import { afterEach, describe, expect, it } from 'vitest';
import { fakeCalls, lumoraStorage, openPage, setReply, type PageSession } from './support';
import {
  DOCUMENTS,
  ORDERS,
  callCount,
  openOnlineTab,
  orderHeader,
  pauseClock,
  signIn,
  texts,
  waitForText,
  POLL,
} from './online-support';

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

const START = Date.UTC(2026, 11, 15, 9, 0, 0);
const withOrders = { replies: { list_orders: { value: ORDERS }, list_documents: { value: DOCUMENTS } } };

describe('pending orders', () => {
  it('asks for the print code once and lists the documents once however often the order is opened', async () => {
    s = await openPage({ host: withOrders });
    const { page } = s;
    await signIn(page);
    await openOnlineTab(page);

    await waitForText(page, '.order-header', '▸ Asha Perera #CN2024A45678 3 docs View documents');
    expect(await texts(page, '.order-confirmation')).toEqual(['#CN2024A', '#']);
    expect(await texts(page, '.order-confirmation-last4')).toEqual(['45678', '77123']);
    expect(await texts(page, '.order-badge')).toEqual(['3 docs', '1 docs']);

    await orderHeader(page, 'Asha Perera').click();
    await waitForText(page, '.modal-title', 'Enter Print Code');
    const input = page.locator('.print-code-input');
    await input.fill('AB123');
    await page.getByRole('button', { name: 'Confirm' }).click();
    await waitForText(
      page,
      '.modal .online-error',
      'Enter a valid code: 1 uppercase letter followed by 4 digits (e.g. A1010)',
    );
    await input.fill('a1010');
    await input.press('Enter');
    await page.locator('.doc-card').first().waitFor();
    expect(await page.locator('.modal').count()).toBe(0);
    expect(await texts(page, '.doc-ext')).toEqual(['PDF', 'JPG', 'DOCX']);
    expect(await texts(page, '.doc-name')).toEqual([
      'passport-scan.pdf',
      'family-portrait.jpg',
      'visa application form - final version.docx',
    ]);
    expect(await page.locator('.doc-card').nth(2).getAttribute('title')).toBe(
      'visa application form - final version.docx',
    );
    expect((await lumoraStorage(page))['lumora.printCode.101']).toBe('A1010');

    await orderHeader(page, 'Asha Perera').click();
    expect(await page.locator('.order-docs').count()).toBe(0);
    await orderHeader(page, 'Asha Perera').click();
    await page.locator('.doc-card').first().waitFor();
    expect(await fakeCalls(page, 'list_documents')).toEqual([
      { command: 'list_documents', args: { token: 'token-1', orderId: '101', printCode: 'A1010' } },
    ]);

    // opening another order closes this one; cancelling its code dialog closes it too
    await orderHeader(page, 'Bilal Khan').click();
    await waitForText(page, '.modal-title', 'Enter Print Code');
    expect(await page.locator('.order-header.open').count()).toBe(1);
    await page.getByRole('button', { name: 'Cancel' }).click();
    expect(await page.locator('.modal').count()).toBe(0);
    expect(await page.locator('.order-header.open').count()).toBe(0);
    expect(await callCount(page, 'list_documents')).toBe(1);
  });

  it('offers a different print code when the stored one is refused', async () => {
    s = await openPage({
      host: { replies: { list_orders: { value: ORDERS }, list_documents: { error: 'Order not found.' } } },
      storage: { 'lumora.printCode.101': 'B2222' },
    });
    const { page } = s;
    await signIn(page);
    await openOnlineTab(page);
    await orderHeader(page, 'Asha Perera').click();
    await waitForText(page, '.order-docs .online-error', 'Order not found.');
    expect(await page.locator('.modal').count()).toBe(0);

    await page.getByRole('button', { name: 'Enter a different print code' }).click();
    await waitForText(page, '.modal-title', 'Enter Print Code');
    expect((await lumoraStorage(page))['lumora.printCode.101']).toBeUndefined();
    await setReply(page, 'list_documents', { value: DOCUMENTS });
    await page.locator('.print-code-input').fill('c3333');
    await page.getByRole('button', { name: 'Confirm' }).click();
    await page.locator('.doc-card').first().waitFor();
    expect((await fakeCalls(page, 'list_documents')).map((c) => c.args.printCode)).toEqual(['B2222', 'C3333']);
    expect((await lumoraStorage(page))['lumora.printCode.101']).toBe('C3333');
  });

  it('prints a document with the chosen printer, paper and colour, and shows a failure in the dialog', async () => {
    s = await openPage({
      host: withOrders,
      storage: { 'lumora.printCode.101': 'A1010', 'lumora.onlinePrinter': 'Retired Printer' },
    });
    const { page } = s;
    await signIn(page);
    await openOnlineTab(page);
    await orderHeader(page, 'Asha Perera').click();
    await page.locator('.doc-card', { hasText: 'family-portrait.jpg' }).click();
    await waitForText(page, '.modal-title', 'Print Document');
    expect(await texts(page, '.doc-dialog-name')).toEqual(['family-portrait.jpg']);

    const [printer, paper] = [page.locator('.modal select').nth(0), page.locator('.modal select').nth(1)];
    expect(await printer.inputValue()).toBe('Front Desk Printer');
    expect(await paper.inputValue()).toBe('A4');
    expect(await paper.locator('option').nth(9).textContent()).toBe('A4 (8.27" x 11.69")');
    await printer.selectOption('Photo Printer');
    expect((await lumoraStorage(page))['lumora.onlinePrinter']).toBe('Photo Printer');
    await paper.selectOption('4R (KG)');
    await page.locator('.orientation-toggle button', { hasText: 'Greyscale' }).click();
    expect(await texts(page, '.orientation-toggle .active')).toEqual(['Greyscale']);

    await setReply(page, 'print_document', { error: 'Failed to fetch document (status 404 Not Found)' });
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await waitForText(page, '.modal .online-error', 'Failed to fetch document (status 404 Not Found)');
    await setReply(page, 'print_document', null);
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await expect.poll(() => page.locator('.modal').count(), POLL).toBe(0);
    expect((await fakeCalls(page, 'print_document')).at(-1)?.args).toEqual({
      token: 'token-1',
      orderId: '101',
      documentId: 'd2',
      documentType: 'jpg',
      printCode: 'A1010',
      printer: 'Photo Printer',
      colorMode: 'Greyscale',
      paperWidthIn: 4,
      paperLengthIn: 6,
    });
    const stored = await lumoraStorage(page);
    expect([stored['lumora.onlinePrinter'], stored['lumora.onlinePaperType']]).toEqual(['Photo Printer', '4R (KG)']);

    // the dialog opens again on the remembered choices, in colour
    await page.locator('.doc-card', { hasText: 'passport-scan.pdf' }).click();
    expect(await page.locator('.modal select').nth(0).inputValue()).toBe('Photo Printer');
    expect(await page.locator('.modal select').nth(1).inputValue()).toBe('4R (KG)');
    expect(await texts(page, '.orientation-toggle .active')).toEqual(['Color']);
    await page.getByRole('button', { name: 'Cancel' }).click();
    expect(await page.locator('.modal').count()).toBe(0);
  });

  it('cancel at two seconds sends nothing; a countdown left running completes the order from another tab', async () => {
    s = await openPage({ host: withOrders, storage: { 'lumora.printCode.101': 'A1010' }, clockAt: START });
    const { page } = s;
    await pauseClock(page);
    await signIn(page);
    await openOnlineTab(page);
    await orderHeader(page, 'Asha Perera').click();
    await page.locator('.doc-card').first().waitFor();

    const done = page.getByRole('button', { name: 'Print Done! Remove from list' });
    await done.click();
    await waitForText(page, '.complete-countdown-label', 'Removing in 5s…');
    await page.clock.runFor(2000);
    await waitForText(page, '.complete-countdown-label', 'Removing in 3s…');
    await page.locator('.complete-cancel-btn').click();
    await done.waitFor();
    await page.clock.runFor(10_000);
    expect(await callCount(page, 'mark_consumed')).toBe(0);

    await setReply(page, 'list_orders', { value: [ORDERS[1]] });
    await done.click();
    await page.clock.runFor(1000);
    await page.getByRole('button', { name: 'PHOTO' }).click();
    await page.clock.runFor(4000);
    await expect.poll(() => callCount(page, 'list_orders'), POLL).toBe(2);
    expect((await fakeCalls(page, 'mark_consumed')).map((c) => c.args)).toEqual(
      ['d1', 'd2', 'd3'].map((documentId) => ({ token: 'token-1', orderId: '101', documentId, printCode: 'A1010' })),
    );
    expect((await lumoraStorage(page))['lumora.printCode.101']).toBeUndefined();

    await openOnlineTab(page);
    await waitForText(page, '.order-header', '▸ Bilal Khan #77123 1 docs View documents');
    expect(await page.locator('.order-item').count()).toBe(1);
    expect(await page.locator('.complete-countdown-label').count()).toBe(0);
  });
});
