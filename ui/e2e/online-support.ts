import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { POLL, fakeCalls, texts } from './support';
import type { HostCall } from '../src/lib/host/commands';

export { POLL, signIn, texts } from './support';

export const ORDERS = [
  { orderId: '101', username: 'Asha Perera', confirmationNumber: 'CN2024A45678', documentCount: 3 },
  { orderId: '102', username: 'Bilal Khan', confirmationNumber: '77123', documentCount: 1 },
];

export const DOCUMENTS = {
  documents: [
    { id: 'd1', filename: 'passport-scan.pdf', extension: 'pdf' },
    { documentId: 'd2', documentName: 'family-portrait.jpg', documentType: 'jpg' },
    { id: 'd3', filename: 'visa application form - final version.docx', extension: 'docx' },
  ],
};

export async function waitForText(page: Page, selector: string, text: string): Promise<void> {
  await expect.poll(() => texts(page, selector), POLL).toContain(text);
}

export async function openOnlineTab(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'ONLINE PRINT ORDERS' }).click();
  await page.locator('.online-toolbar').waitFor();
}

export function orderHeader(page: Page, username: string) {
  return page.locator('.order-header', { hasText: username });
}

export async function callCount(page: Page, command: HostCall): Promise<number> {
  return (await fakeCalls(page, command)).length;
}

/**
 * Stops the page's fake clock a little ahead of its own time (the clock may not
 * be moved back, and a loaded machine may take a while to get there); from then
 * on time moves only by `runFor`. Call it before any countdown starts.
 */
export async function pauseClock(page: Page): Promise<void> {
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + 5000);
}
