import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { fakeCalls } from './support';
import type { HostCall } from '../src/lib/host/commands';

/** How long a poll waits for the page: generous, as the test machines are shared. */
export const POLL = { timeout: 10_000 };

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

/** Text of every match, white space collapsed. */
export async function texts(page: Page, selector: string): Promise<string[]> {
  const all = await page.locator(selector).allTextContents();
  return all.map((t) => t.replace(/\s+/g, ' ').trim());
}

export async function waitForText(page: Page, selector: string, text: string): Promise<void> {
  await expect.poll(() => texts(page, selector), POLL).toContain(text);
}

/** Signs in through the Vendor ID and one-time password steps with the fake host's defaults. */
export async function signIn(page: Page, vendorId = 'AB-CD-1234'): Promise<void> {
  await page.locator('.phone-input').fill(vendorId);
  await page.getByRole('button', { name: 'Send OTP' }).click();
  await page.locator('.otp-box').first().waitFor();
  await expect.poll(() => page.evaluate(() => document.activeElement?.className ?? ''), POLL).toContain('otp-box');
  await page.keyboard.type('1234');
  await page.getByRole('button', { name: 'Logout' }).waitFor();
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
