import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { fakeCalls, lumoraStorage, type PageSession } from './support';
import { activePane, callArgs, dialog, openFirstImage, openPhotoPage, runSearch } from './photo-support';

// A camera photo in landscape, 600 × 400: the case that printed a strip with white above and below.
const svg =
  `<svg xmlns="http://www.w3.org/2000/svg" width="600" height="400" viewBox="0 0 600 400">` +
  `<rect width="600" height="400" fill="#9cc"/><circle cx="300" cy="170" r="70" fill="#a55"/>` +
  `<rect x="200" y="260" width="200" height="140" rx="70" fill="#a55"/></svg>`;
const LANDSCAPE = {
  dataUrl: 'data:image/svg+xml;base64,' + Buffer.from(svg).toString('base64'),
  width: 600,
  height: 400,
};
const VIEWPORT = { width: 800, height: 600 };

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

const box = async (page: Page, selector: string) => (await activePane(page).locator(selector).first().boundingBox())!;

/** The frame as the page announces it, in photo pixels. */
async function announced(page: Page): Promise<{ x: number; y: number; width: number; height: number }> {
  const text = (await activePane(page).locator('.crop-layer [role="status"]').textContent()) ?? '';
  const m = /Crop (\d+) × (\d+) pixels of 600 × 400, (\d+) from the left and (\d+) from the top/.exec(text);
  expect(m, text).not.toBeNull();
  return { x: +m![3], y: +m![4], width: +m![1], height: +m![2] };
}

describe('a passport sheet from a landscape photo', () => {
  it('the frame sits on the photo, moves by mouse and keys, and is the crop the preview shows and the host gets', async () => {
    s = await openPhotoPage({
      viewport: VIEWPORT,
      replies: { read_image_thumbnail: { value: LANDSCAPE } },
      storage: {
        'lumora.printSettings': JSON.stringify({
          copies: 2,
          orientation: 'portrait',
          paperType: '4R (KG)',
          paperWidth: 4,
          paperLength: 6,
          photoPreset: 'Passport',
          photoWidth: 3.5,
          photoLength: 4.5,
          marginCm: 1,
          borderIn: 0.5,
        }),
      },
    });
    const { page } = s;
    await runSearch(page);
    await openFirstImage(page);

    // The largest 7 : 9 frame, full height and centred, over the photo's own box.
    const frame = activePane(page).getByRole('application', { name: 'Crop frame' });
    await frame.waitFor();
    expect(await announced(page)).toEqual({ x: 145, y: 0, width: 311, height: 400 });
    const photo = await box(page, '.crop-layer');
    const shown = await box(page, '.full-preview');
    expect(Math.abs(photo.width - (shown.width - 2))).toBeLessThan(0.5);
    let f = (await frame.boundingBox())!;
    expect(Math.abs(f.height - photo.height)).toBeLessThan(1);
    expect(Math.abs(f.x + f.width / 2 - (photo.x + photo.width / 2))).toBeLessThan(1);

    // With the ID formats listed beside it, the photo, the list and Print all lie in the window.
    const print = activePane(page).getByRole('button', { name: 'Print' });
    for (const b of [shown, (await print.boundingBox())!, await box(page, '.id-formats')]) {
      expect(b.x >= 0 && b.y >= 0 && b.x + b.width <= 800 && b.y + b.height <= 600, JSON.stringify(b)).toBe(true);
    }
    expect(await page.evaluate(() => document.documentElement.scrollHeight > innerHeight)).toBe(false);

    // Dragged 40 screen pixels to the left: the same distance in photo pixels.
    await page.mouse.move(f.x + f.width / 2, f.y + f.height / 2);
    await page.mouse.down();
    await page.mouse.move(f.x + f.width / 2 - 20, f.y + f.height / 2, { steps: 2 });
    await page.mouse.move(f.x + f.width / 2 - 40, f.y + f.height / 2, { steps: 2 });
    await page.mouse.up();
    const dragged = await announced(page);
    expect(Math.abs(dragged.x - (145 - (40 * 600) / photo.width))).toBeLessThanOrEqual(1);
    f = (await frame.boundingBox())!;
    expect(Math.abs(f.x - (photo.x + (dragged.x / 600) * photo.width))).toBeLessThan(1);

    // Then smaller by keys, and down: the wheel scrolls nothing meanwhile.
    await frame.focus();
    await page.keyboard.press('-');
    await page.keyboard.press('-');
    await page.keyboard.press('ArrowDown');
    const keyed = await announced(page);
    expect(keyed.height).toBeLessThan(400);
    expect(keyed.y).toBeGreaterThan(0);

    await activePane(page).getByRole('radio', { name: 'United Kingdom' }).check();
    expect(await frame.locator('.format-name').textContent()).toBe('United Kingdom');

    // The dialog: Fill chosen, cut guides asked for.
    await print.click();
    await dialog(page).waitFor();
    expect(await dialog(page).getByRole('radio', { name: 'Fill the photo size (crop)' }).isChecked()).toBe(true);
    await dialog(page).getByRole('checkbox', { name: 'Cut guides' }).check();
    await dialog(page).getByRole('button', { name: 'Preview to Print' }).click();
    expect(JSON.parse((await lumoraStorage(page))['lumora.sheetChoices'])).toEqual({
      fill: true,
      cutGuides: true,
      idFormats: { '35x45': 'uk' },
    });

    // Each copy fills its cell with the crop: the photo drawn larger, shifted, clipped at the copy's edge.
    const copies = activePane(page).locator('.paper-preview .sheet-copy');
    expect(await copies.count()).toBe(2);
    const copy = (await copies.first().boundingBox())!;
    const img = (await copies.first().locator('img').boundingBox())!;
    const scale = copy.width / keyed.width;
    expect(Math.abs(img.x - (copy.x - keyed.x * scale))).toBeLessThan(0.5);
    expect(Math.abs(img.y - (copy.y - keyed.y * scale))).toBeLessThan(0.5);
    expect(Math.abs(img.width - 600 * scale)).toBeLessThan(0.5);
    expect(Math.abs(copy.width / copy.height - 413 / 531)).toBeLessThan(0.01);
    expect(await activePane(page).locator('.cut-guide').count()).toBe(6);

    await activePane(page).locator('.print-button').click();
    await expect.poll(async () => (await fakeCalls(page, 'print_sheet')).length).toBe(1);
    expect((await callArgs(page, 'print_sheet'))[0]).toMatchObject({ crop: keyed, cutGuides: true });
  });
});
