// One walk through the photo workspace in both colour schemes: grid paging,
// an image tab, the print dialog's fit line as the sheet changes, a preview
// with its copies, an edited preview and its sending state.
import { afterEach, describe, expect, it } from 'vitest';
import type { PageSession } from './support';
import { activePane, dialog, field, fitInfo, openFirstImage, openPhotoPage, runSearch } from './photo-support';

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

describe.each(['light', 'dark'] as const)('photo workspace walk-through (%s)', (scheme) => {
  it('grid, image tab, print dialog fit lines and a preview with copies', async () => {
    s = await openPhotoPage({ colorScheme: scheme, viewport: { width: 1100, height: 820 } });
    const { page } = s;
    await runSearch(page);

    await page.getByRole('button', { name: 'Grid' }).click();
    await page.getByRole('button', { name: 'Next page' }).click();
    await expect.poll(() => page.locator('.grid-item img.thumb').count()).toBe(25);

    await page.getByRole('button', { name: 'Table' }).click();
    await openFirstImage(page);

    await activePane(page).getByRole('button', { name: 'Print' }).click();
    await dialog(page).waitFor();
    expect((await fitInfo(page)).text).toMatch(/^Photos don't fit/);

    await field(page, 'Paper type').selectOption('4R (KG)');
    expect((await fitInfo(page)).text).toMatch(/^Only 2 of 5/);

    await dialog(page).getByRole('button', { name: 'Landscape' }).click();
    await dialog(page).getByRole('button', { name: '2', exact: true }).click();
    expect((await fitInfo(page)).text).toMatch(/^All 2 fit/);

    await field(page, 'Paper type').selectOption('A4');
    await dialog(page).getByRole('button', { name: 'Portrait' }).click();
    await page.locator('.copies-custom').fill('18');
    await dialog(page).getByRole('button', { name: 'Preview to Print' }).click();
    await expect.poll(() => activePane(page).locator('.paper-preview img').count()).toBe(18);

    await activePane(page).getByRole('button', { name: 'EDIT PREVIEW' }).click();
    await field(page, 'Paper type').selectOption('4R (KG)');
    await dialog(page).getByRole('button', { name: 'Landscape' }).click();
    await dialog(page).getByRole('button', { name: '8', exact: true }).click();
    await dialog(page).getByRole('button', { name: 'Update Preview' }).click();
    await expect.poll(() => activePane(page).locator('.paper-preview img').count()).toBe(3);
    await activePane(page).locator('.print-button').click();
    await expect.poll(() => activePane(page).locator('.print-button').textContent()).toContain('SENDING PRINTING');
    expect(await activePane(page).locator('.print-button').isDisabled()).toBe(true);
  });
});
