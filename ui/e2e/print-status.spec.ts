import { afterEach, expect, it } from 'vitest';
import type { Locator } from 'playwright-core';
import { openPage, POLL, type FakeHostConfig, type PageSession } from './support';
import { DOCUMENTS, ORDERS, openOnlineTab, orderHeader, signIn, texts, waitForText } from './online-support';

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

const VIEWPORT = { width: 800, height: 600 };

async function inside(target: Locator): Promise<boolean> {
  const box = await target.boundingBox();
  return (
    !!box && box.x >= 0 && box.y >= 0 && box.x + box.width <= VIEWPORT.width && box.y + box.height <= VIEWPORT.height
  );
}

const STOPPED = {
  state: 'pending',
  reasons: ['printer-stopped'],
  printerState: 'stopped',
  printerReasons: ['paused'],
  message: 'Out of paper in tray 2',
};

/** Earlier prints of today: sheets a second apart, just before the page loads. */
function earlierPrints(n: number): string {
  const now = Date.now();
  return JSON.stringify(
    Array.from({ length: n }, (_, i) => ({
      id: `seed-${i}`,
      at: now - (i + 1) * 1000,
      job: {
        kind: 'sheet',
        name: `photo-${i}.jpg`,
        paperType: '4R (KG)',
        photoPreset: 'Passport',
        args: {
          path: `/photos/photo-${i}.jpg`,
          paperWidthIn: 4,
          paperLengthIn: 6,
          photoWidthCm: 3.5,
          photoLengthCm: 4.5,
          copies: 6,
          marginCm: 1,
          borderIn: 0.5,
          printer: 'Photo Printer',
          colorMode: 'Color',
        },
      },
      jobRef: { printer: 'Photo Printer', jobId: 100 + i },
      status: { text: 'Printed', tone: 'done' },
    })),
  );
}

it("at 800 × 600 a stopped job shows in words on its card, and the day's prints in a list that keeps Close in sight", async () => {
  const replies: FakeHostConfig['replies'] = {
    list_orders: { value: ORDERS },
    list_documents: { value: DOCUMENTS },
    print_document: { value: { printer: 'Front Desk Printer', jobId: 7 } },
    print_job_status: { value: STOPPED },
    printer_capabilities: { value: { papers: [], defaultPaper: '', color: null } },
  };
  s = await openPage({
    viewport: VIEWPORT,
    host: { replies },
    storage: { 'lumora.printCode.101': 'A1010', 'lumora.recentPrints': earlierPrints(20) },
  });
  const { page } = s;
  await signIn(page);
  await openOnlineTab(page);
  await orderHeader(page, 'Asha Perera').click();
  await page.getByTitle('passport-scan.pdf').click();
  await page.getByRole('dialog').getByRole('button', { name: 'Print', exact: true }).click();

  const sentence = 'Printer "Front Desk Printer" is stopped: Out of paper in tray 2';
  await waitForText(page, '.doc-item .job-status', sentence);
  const news = page.locator('.doc-item .job-status', { hasText: sentence });
  expect(await inside(news)).toBe(true);
  expect(await news.evaluate((el) => getComputedStyle(el).color)).toBe('rgb(223, 18, 20)');

  await page.getByRole('button', { name: 'Recent prints' }).click();
  const dialog = page.getByRole('dialog', { name: 'Recent prints' });
  await dialog.waitFor();
  // The newest first; twenty in all, the oldest seeded one gone.
  await expect.poll(() => texts(page, '.recent-row .recent-title'), POLL).toHaveLength(20);
  const titles = await texts(page, '.recent-row .recent-title');
  expect(titles[0]).toMatch(/^\d\d:\d\d passport-scan\.pdf \(order 101\)$/);
  expect(titles.at(-1)).toMatch(/photo-18\.jpg$/);
  expect(await texts(page, '.recent-row:first-child .job-status')).toEqual([sentence]);
  expect(await inside(dialog.getByRole('heading', { name: 'Recent prints' }))).toBe(true);
  expect(await inside(dialog.getByRole('button', { name: 'Close' }))).toBe(true);
  expect(await inside(dialog.getByRole('button', { name: 'Reprint' }).first())).toBe(true);
  // The list scrolls to its last entry, inside the window.
  const last = page.locator('.recent-row').last();
  await last.scrollIntoViewIfNeeded();
  expect(await inside(last.getByRole('button', { name: 'Reprint' }))).toBe(true);
  expect(await page.evaluate(() => document.documentElement.scrollHeight > window.innerHeight)).toBe(false);
});
