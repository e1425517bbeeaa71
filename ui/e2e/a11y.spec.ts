import { afterEach, describe, expect, it } from 'vitest';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { openPage, utcDate, type PageSession } from './support';
import { FOLDER, activePane, makeResults, openPhotoPage, runSearch } from './photo-support';
import { DOCUMENTS, ORDERS, POLL, openOnlineTab, orderHeader, signIn } from './online-support';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const HASH_1234 = '03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4';

interface Finding {
  id: string;
  impact: string | null;
  targets: string[];
}

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

/**
 * axe-core's serious and critical findings on the page as it stands. The
 * colours are fixed by design, so colour contrast is reported, not failed.
 */
async function seriousFindings(page: Page, screen: string): Promise<Finding[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE });
  const all = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (ctx: Document) => Promise<{ violations: unknown[] }> } }).axe;
    const r = await axe.run(document);
    return (r.violations as { id: string; impact: string | null; nodes: { target: string[] }[] }[]).map((v) => ({
      id: v.id,
      impact: v.impact,
      targets: v.nodes.map((n) => n.target.join(' ')),
    }));
  });
  const contrast = all.filter((f) => f.id === 'color-contrast');
  if (contrast.length > 0) console.info(`${screen}: colour contrast below the guideline at`, contrast[0].targets);
  return all.filter((f) => f.id !== 'color-contrast' && (f.impact === 'serious' || f.impact === 'critical'));
}

/** Where the keyboard is: a short description, and whether it is inside an open dialog. */
async function focused(page: Page): Promise<{ on: string; inDialog: boolean; body: boolean }> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    const text = (el?.getAttribute('aria-label') || el?.textContent || '').replace(/\s+/g, ' ').trim();
    return {
      on: `${el?.tagName.toLowerCase()}.${el?.className.toString().split(/\s+/)[0] ?? ''} ${text}`.trim(),
      inDialog: !!el?.closest('.modal'),
      body: !el || el === document.body,
    };
  });
}

async function focusText(page: Page): Promise<string> {
  return (await focused(page)).on;
}

describe('axe-core on each main screen', () => {
  it('sign-in, lock screen and Settings with the passcode dialog', async () => {
    s = await openPage({
      storage: { 'lumora.vendorId': 'AB-CD-1234', 'lumora.passcodeHash': HASH_1234, 'lumora.lastLoginDate': utcDate() },
      clockAt: Date.now(),
    });
    const { page } = s;
    await page.locator('#lock-box-0').waitFor();
    expect(await seriousFindings(page, 'lock screen')).toEqual([]);
    await page.getByRole('button', { name: 'Logout instead' }).click();
    await page.locator('.phone-input').waitFor();
    expect(await seriousFindings(page, 'sign-in, Vendor ID')).toEqual([]);
    await page.getByRole('button', { name: 'Send OTP' }).click();
    await page.locator('.otp-box').first().waitFor();
    expect(await seriousFindings(page, 'sign-in, code')).toEqual([]);
    await page.keyboard.type('1234');
    await page.getByRole('button', { name: 'Logout' }).waitFor();
    // "Settings" opens a minute after a sign-in.
    await page.clock.runFor(61_000);
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.locator('.settings-content').waitFor();
    expect(await seriousFindings(page, 'Settings')).toEqual([]);
    await page.getByRole('button', { name: 'Update' }).click();
    await page.locator('.modal').waitFor();
    expect(await seriousFindings(page, 'passcode dialog')).toEqual([]);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.modal').count(), POLL).toBe(0);
    // The button that opened it waits out its cooldown: the focus goes to the next control.
    expect(await focusText(page)).toBe('button.preset-tab Paper Type');
  });

  it('the photo workspace: results, grid, image, print dialog and preview', async () => {
    s = await openPhotoPage({ results: 60 });
    const { page } = s;
    await runSearch(page);
    expect(await seriousFindings(page, 'results table')).toEqual([]);
    await page.getByRole('button', { name: 'Grid' }).click();
    await page.locator('.grid-item').first().waitFor();
    expect(await seriousFindings(page, 'results grid')).toEqual([]);
    await page.locator('.grid-item').first().click();
    await activePane(page).locator('.image-view').waitFor();
    expect(await seriousFindings(page, 'image tab')).toEqual([]);
    await activePane(page).getByRole('button', { name: 'Print' }).click();
    await page.locator('.modal.print-dialog').waitFor();
    expect(await seriousFindings(page, 'print dialog')).toEqual([]);
    await page.getByRole('button', { name: 'Preview to Print' }).click();
    await activePane(page).locator('.paper-preview').waitFor();
    expect(await seriousFindings(page, 'preview tab')).toEqual([]);
  });

  it('the online orders with an open order and its dialogs', async () => {
    s = await openPage({
      storage: { 'lumora.printCode.101': 'A1010' },
      host: { replies: { list_orders: { value: ORDERS }, list_documents: { value: DOCUMENTS } } },
    });
    const { page } = s;
    await signIn(page);
    await openOnlineTab(page);
    await orderHeader(page, 'Asha Perera').click();
    await page.locator('.doc-card').first().waitFor();
    expect(await seriousFindings(page, 'orders')).toEqual([]);
    await page.locator('.doc-card').first().click();
    await page.locator('.doc-dialog-name').waitFor();
    expect(await seriousFindings(page, 'print-document dialog')).toEqual([]);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.modal').count(), POLL).toBe(0);
    await page.getByRole('button', { name: 'Generate QR for Customers' }).click();
    await page.locator('.qr-image').waitFor();
    expect(await seriousFindings(page, 'QR dialog')).toEqual([]);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.modal').count(), POLL).toBe(0);
    // A printed document: its news on the card, then the day's list.
    await page.locator('.doc-card').first().click();
    await page.getByRole('dialog').getByRole('button', { name: 'Print', exact: true }).click();
    await page.locator('.doc-item .job-status.tone-quiet').waitFor();
    expect(await seriousFindings(page, "orders with a print's news")).toEqual([]);
    await page.getByRole('button', { name: 'Recent prints' }).click();
    await page.locator('.recent-row').first().waitFor();
    expect(await seriousFindings(page, 'Recent prints')).toEqual([]);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.modal').count(), POLL).toBe(0);
  });
});

describe('keyboard only', () => {
  it('signs in, searches, opens a photo, sets up and prints a sheet, and closes the tabs', async () => {
    // A fresh page driven by the keyboard alone from the first screen.
    s = await openPage({
      storage: { 'lumora.selectedFolder': FOLDER },
      host: { replies: { search_images: { value: makeResults(2) } } },
    });
    const { page } = s;
    await page.locator('.phone-input').focus();
    await page.keyboard.type('AB-CD-1234');
    await page.keyboard.press('Enter');
    await expect.poll(() => focusText(page), POLL).toMatch(/^input\.otp-box/);
    await page.keyboard.type('1234');
    // Signed in: the next step is the search.
    await expect.poll(() => focusText(page), POLL).toMatch(/^input\.search-field/);

    await page.keyboard.type('IMG');
    await page.keyboard.press('Enter');
    await page.locator('.results-table').waitFor();
    await expect.poll(() => focusText(page), POLL).toMatch(/^input\.search-field/);

    // Forward through the toolbar to the first "Show".
    for (let i = 0; i < 12 && !(await focusText(page)).endsWith('Show'); i++) await page.keyboard.press('Tab');
    expect(await focusText(page)).toMatch(/Show$/);
    await page.keyboard.press('Enter');
    await expect.poll(() => focusText(page), POLL).toBe('button.tab-label IMG_0001.jpg');

    for (let i = 0; i < 6 && !(await focusText(page)).endsWith('Print'); i++) await page.keyboard.press('Tab');
    expect(await focusText(page)).toBe('button.image-print Print');
    await page.keyboard.press('Enter');
    await expect.poll(async () => (await focused(page)).inDialog, POLL).toBe(true);
    // The dialog holds the focus both ways round.
    for (let i = 0; i < 25; i++) {
      await page.keyboard.press(i % 3 === 0 ? 'Shift+Tab' : 'Tab');
      expect((await focused(page)).inDialog).toBe(true);
    }
    // Escape cancels it and gives the focus back to the control that opened it.
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.modal').count(), POLL).toBe(0);
    expect(await focusText(page)).toBe('button.image-print Print');

    await page.keyboard.press('Enter');
    await expect.poll(async () => (await focused(page)).inDialog, POLL).toBe(true);
    for (let i = 0; i < 40 && !(await focusText(page)).endsWith('Preview to Print'); i++)
      await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    // The preview tab opens with the focus on PRINT.
    await expect.poll(() => focusText(page), POLL).toBe('button.primary PRINT');
    await page.keyboard.press('Enter');
    await expect
      .poll(
        () => page.evaluate(() => document.querySelector('.tab-pane:not(.hidden) .print-button')?.textContent?.trim()),
        POLL,
      )
      .toBe('SENDING PRINTING');
    // The button is unavailable while sending but keeps the focus.
    expect(await focusText(page)).toBe('button.primary SENDING PRINTING');
    expect(await page.locator('.tab-pane:not(.hidden) .print-button').isDisabled()).toBe(true);

    // Closing the active tab puts the focus on the tab that takes its place.
    await page.locator('.tab.active .tab-close').focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => focusText(page), POLL).toBe('button.tab-label IMG_0001.jpg');
    await page.keyboard.press('Tab');
    expect(await focusText(page)).toMatch(/^button\.tab-close/);
    await page.keyboard.press('Enter');
    await expect.poll(() => focusText(page), POLL).toBe('button.tab-label Search');
  });

  it('every control shows a focus ring', async () => {
    s = await openPhotoPage({ results: 3 });
    const { page } = s;
    await runSearch(page);
    await activePane(page).getByRole('button', { name: 'Show' }).first().click();
    await activePane(page).getByRole('button', { name: 'Print' }).click();
    await page.locator('.modal.print-dialog').waitFor();
    // Walk the dialog with Tab: each control it lands on draws an outline or a ring.
    const seen = new Set<string>();
    for (let i = 0; i < 20; i++) {
      await page.keyboard.press('Tab');
      const ring = await page.evaluate(() => {
        const el = document.activeElement as HTMLElement;
        const cs = getComputedStyle(el);
        const outline = cs.outlineStyle !== 'none' && parseFloat(cs.outlineWidth) >= 2;
        return { id: `${el.tagName}.${el.className} ${el.textContent?.trim() ?? ''}`, outline };
      });
      seen.add(ring.id);
      expect(ring).toEqual({ id: ring.id, outline: true });
    }
    expect(seen.size).toBeGreaterThan(10);
  });
});
