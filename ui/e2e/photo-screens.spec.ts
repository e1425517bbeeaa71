// Screenshots of the photo workspace for checking the look by eye. They land in
// e2e/output/photo/ (not committed); the assertions here only make sure each
// picture shows the state it is named after.
import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { PageSession } from './support';
import { activePane, dialog, field, fitInfo, openFirstImage, openPhotoPage, runSearch } from './photo-support';

const OUT = resolve(__dirname, 'output/photo');

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

async function shot(page: Page, name: string): Promise<void> {
  await mkdir(OUT, { recursive: true });
  // Let images decode and fonts settle before the picture is taken.
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(150);
  await page.screenshot({ path: resolve(OUT, `${name}.png`), fullPage: true });
}

describe.each(['light', 'dark'] as const)('photo workspace screens (%s)', (scheme) => {
  it('grid, image tab, print dialog fit lines and a preview with copies', async () => {
    s = await openPhotoPage({ colorScheme: scheme, viewport: { width: 1100, height: 820 } });
    const { page } = s;
    await runSearch(page);
    await shot(page, `${scheme}-table`);

    await page.getByRole('button', { name: 'Grid' }).click();
    await page.getByRole('button', { name: 'Next page' }).click();
    await expect.poll(() => page.locator('.grid-item img.thumb').count()).toBe(25);
    await shot(page, `${scheme}-grid`);

    await page.getByRole('button', { name: 'Table' }).click();
    await openFirstImage(page);
    await shot(page, `${scheme}-image-tab`);

    await activePane(page).getByRole('button', { name: 'Print' }).click();
    await dialog(page).waitFor();
    expect((await fitInfo(page)).text).toMatch(/^Photos don't fit/);
    await shot(page, `${scheme}-dialog-no-fit`);

    await field(page, 'Paper type').selectOption('4R (KG)');
    expect((await fitInfo(page)).text).toMatch(/^Only 2 of 5/);
    await shot(page, `${scheme}-dialog-only-some`);

    await dialog(page).getByRole('button', { name: 'Landscape' }).click();
    await dialog(page).getByRole('button', { name: '2', exact: true }).click();
    expect((await fitInfo(page)).text).toMatch(/^All 2 fit/);
    await shot(page, `${scheme}-dialog-all-fit`);

    await field(page, 'Paper type').selectOption('A4');
    await dialog(page).getByRole('button', { name: 'Portrait' }).click();
    await page.locator('.copies-custom').fill('18');
    await dialog(page).getByRole('button', { name: 'Preview to Print' }).click();
    await expect.poll(() => activePane(page).locator('.paper-preview img').count()).toBe(18);
    await shot(page, `${scheme}-preview-a4`);

    await activePane(page).getByRole('button', { name: 'EDIT PREVIEW' }).click();
    await field(page, 'Paper type').selectOption('4R (KG)');
    await dialog(page).getByRole('button', { name: 'Landscape' }).click();
    await dialog(page).getByRole('button', { name: '8', exact: true }).click();
    await shot(page, `${scheme}-dialog-edit`);
    await dialog(page).getByRole('button', { name: 'Update Preview' }).click();
    await expect.poll(() => activePane(page).locator('.paper-preview img').count()).toBe(3);
    await activePane(page).locator('.print-button').click();
    await shot(page, `${scheme}-preview-landscape-sending`);
  });
});
