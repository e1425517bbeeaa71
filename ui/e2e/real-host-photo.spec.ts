import { join } from 'node:path';
import type { Locator } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { launchBrowser, lumoraStorage, seedLocalStorage, type TestBrowser } from './support';
import { activePane, dialog, field, fitInfo, paneIds, texts } from './photo-support';
import type { Thumbnail } from '../src/lib/host/commands';
import { failures, hostCalls, installHostBridge, onlyCall, pageHostFromEnv, replyOf } from './real-host-bridge';

// The photo workspace against the real host: a real folder searched on disk,
// real images read as data URLs, and a sheet printed through the shell print
// backend (tests/page-host/run.sh makes the folder and checks the sheet file
// the paint program was handed). Without the page host there is nothing to
// talk to, so plain `npm run e2e` skips it.
const host = pageHostFromEnv();
const PHOTO_DIR = process.env.LUMORA_PHOTO_DIR ?? '';
const VENDOR_ID = process.env.LUMORA_SIM_VENDOR_ID ?? 'KS-PH-1024';
const OTP = process.env.LUMORA_SIM_OTP ?? '1234';
const PRINTERS = ['Front Counter', 'Photo Lab Printer'];

/** Waits for the host on shared machines: a bound, not a measure. */
const POLL = { timeout: 30_000 };

let b: TestBrowser | undefined;
afterEach(async () => {
  await b?.close();
  b = undefined;
});

/** The decoded size of an image element, once it has loaded. */
async function naturalSize(img: Locator): Promise<[number, number]> {
  await expect.poll(() => img.evaluate((el: HTMLImageElement) => el.complete && el.naturalWidth > 0), POLL).toBe(true);
  return img.evaluate((el: HTMLImageElement) => [el.naturalWidth, el.naturalHeight] as [number, number]);
}

describe.skipIf(!host)('the photo workspace against the real host', () => {
  it('searches a real folder, shows its images, and prints a passport sheet in greyscale', async () => {
    if (!PHOTO_DIR) throw new Error('LUMORA_PHOTO_DIR is not set: tests/page-host/run.sh makes the photo folder');
    const jpeg = join(PHOTO_DIR, 'album', 'passport_smith.jpg');
    const png = join(PHOTO_DIR, 'album', 'holiday_smith.png');
    const folderName = PHOTO_DIR.slice(PHOTO_DIR.lastIndexOf('/') + 1);

    b = await launchBrowser({ viewport: { width: 1024, height: 768 } });
    const { page } = b;
    const pageErrors: string[] = [];
    page.on('pageerror', (e) => pageErrors.push(String(e)));
    await installHostBridge(b.context, host!);
    // The folder as the Settings tab would have stored it: the page host has no folder chooser.
    await seedLocalStorage(b.context, { 'lumora.selectedFolder': PHOTO_DIR });
    await page.goto(host!.url);

    // sign in with the simulator's Vendor ID and one-time password
    await page.locator('.phone-input').fill(VENDOR_ID);
    await page.getByRole('button', { name: 'Send OTP' }).click();
    await page.locator('.otp-box').first().waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.className ?? ''), POLL).toContain('otp-box');
    await page.keyboard.type(OTP);
    await page.getByRole('button', { name: 'Logout' }).waitFor();
    expect(replyOf(await onlyCall(page, 'verify_otp'))).toMatchObject({ success: true, message: 'Login successful' });
    await expect.poll(async () => (await hostCalls(page, 'list_printers'))[0]?.outcome, POLL).toBeDefined();
    expect(replyOf(await onlyCall(page, 'list_printers'))).toEqual(PRINTERS);

    // PHOTO: the seeded folder is the one searched
    await page.locator('.main-tab', { hasText: 'PHOTO' }).click();
    expect(await texts(page, '.main-tab.active')).toEqual(['PHOTO']);
    const input = page.locator('.search-field');
    await input.waitFor();
    expect(await input.getAttribute('placeholder')).toBe(`Search Photos in ${folderName}`);
    await input.fill('smith');
    await input.press('Enter');
    await page.locator('.results-table').waitFor();

    // exactly the two images named "smith": not the text file, not the other customer's photo
    const search = await onlyCall(page, 'search_images');
    expect(search.args).toEqual({ folder: PHOTO_DIR, query: 'smith' });
    const found = replyOf(search) as Array<{ name: string; path: string }>;
    expect([...found].sort((x, y) => x.name.localeCompare(y.name))).toEqual([
      { name: 'holiday_smith.png', path: png },
      { name: 'passport_smith.jpg', path: jpeg },
    ]);
    expect(await texts(page, '.results-table td.name')).toEqual(found.map((r) => r.name));
    expect(await texts(page, '.results-table td.location')).toEqual(found.map((r) => r.path));
    // one page: no page controls
    expect(await page.locator('.pagination').count()).toBe(0);
    // the table loads no image
    expect(await hostCalls(page, 'read_image_thumbnail')).toEqual([]);

    // Grid: both thumbnails made by the host from the files on disk, small and
    // with the originals' sizes; the transparent PNG stays a PNG
    await page.getByRole('button', { name: 'Grid' }).click();
    await expect.poll(() => page.locator('.grid-item img.thumb').count(), POLL).toBe(2);
    expect(await texts(page, '.grid-item .grid-name')).toEqual(found.map((r) => r.name));
    const reads = await hostCalls(page, 'read_image_thumbnail');
    expect(reads.map((c) => c.args).sort((x, y) => String(x.path).localeCompare(String(y.path)))).toEqual([
      { path: png, maxSide: 256 },
      { path: jpeg, maxSide: 256 },
    ]);
    const thumbOf = (path: string) => replyOf(reads.find((c) => c.args.path === path)) as Thumbnail;
    expect(thumbOf(jpeg)).toMatchObject({
      width: 600,
      height: 800,
      dataUrl: expect.stringMatching(/^data:image\/jpeg;base64,/),
    });
    expect(thumbOf(png)).toMatchObject({
      width: 800,
      height: 600,
      dataUrl: expect.stringMatching(/^data:image\/png;base64,/),
    });
    const jpegThumb = page.locator('.grid-item', { hasText: 'passport_smith.jpg' }).locator('img.thumb');
    const pngThumb = page.locator('.grid-item', { hasText: 'holiday_smith.png' }).locator('img.thumb');
    expect(await jpegThumb.getAttribute('src')).toBe(thumbOf(jpeg).dataUrl);
    expect(await pngThumb.getAttribute('src')).toBe(thumbOf(png).dataUrl);
    expect(await naturalSize(jpegThumb)).toEqual([192, 256]);
    expect(await naturalSize(pngThumb)).toEqual([256, 192]);
    expect((await lumoraStorage(page))['lumora.viewMode']).toBe('grid');

    // the JPEG as an image tab: a version for the pane, never the file itself.
    // The portrait is held by the view's 512-pixel height, and its thumbnail
    // already told the page its shape.
    await page.locator('.grid-item', { hasText: 'passport_smith.jpg' }).click();
    await activePane(page).locator('.image-view').waitFor();
    expect(await texts(page, '.tab-label')).toEqual(['Search', 'passport_smith.jpg']);
    await expect.poll(async () => (await hostCalls(page, 'read_image_thumbnail'))[2]?.outcome, POLL).toBeDefined();
    const opened = (await hostCalls(page, 'read_image_thumbnail'))[2];
    expect(opened.args).toEqual({ path: jpeg, maxSide: 512 });
    const shownUrl = (replyOf(opened) as Thumbnail).dataUrl;
    const full = activePane(page).locator('img.full-preview');
    await expect.poll(() => full.getAttribute('src'), POLL).toBe(shownUrl);
    expect(await full.getAttribute('alt')).toBe('passport_smith.jpg');
    expect(await naturalSize(full)).toEqual([384, 512]);
    expect(await hostCalls(page, 'read_image_as_data_url')).toEqual([]);

    // Print: 4R paper, passport photos, two copies, portrait
    await activePane(page).getByRole('button', { name: 'Print' }).click();
    await dialog(page).waitFor();
    await field(page, 'Paper type').selectOption('4R (KG)');
    expect(await field(page, 'Width (in)').inputValue()).toBe('4');
    expect(await field(page, 'Length (in)').inputValue()).toBe('6');
    await field(page, 'Photo dimension').selectOption('Passport');
    expect(await field(page, 'Width (cm)').inputValue()).toBe('3.5');
    expect(await field(page, 'Length (cm)').inputValue()).toBe('4.5');
    await dialog(page).getByRole('button', { name: '2', exact: true }).click();
    expect(await texts(page, '.orientation-toggle .active')).toEqual(['Portrait']);
    expect(await fitInfo(page)).toEqual({ text: 'All 2 fit — up to 2 per sheet (incl. 0.5" border).', error: false });
    await dialog(page).getByRole('button', { name: 'Preview to Print' }).click();
    expect(await dialog(page).count()).toBe(0);

    // the preview tab: the sheet's shape and the two copies of the photo
    expect(await texts(page, '.tab-label')).toEqual(['Search', 'passport_smith.jpg', 'Print Preview']);
    expect((await paneIds(page)).active).toEqual([expect.stringMatching(/^preview-/)]);
    const sheet = activePane(page).locator('.paper-preview');
    expect(await sheet.evaluate((el) => getComputedStyle(el).aspectRatio)).toBe('4 / 6');
    const copies = sheet.locator('.sheet-copy');
    expect(await copies.count()).toBe(2);
    expect(await sheet.locator('img').evaluateAll((els) => els.map((e) => e.getAttribute('src')))).toEqual([
      shownUrl,
      shownUrl,
    ]);
    // one column of two, half an inch from the top left edges, 1 cm apart: where run.sh finds
    // the copies on the host's sheet (150 pixels from the left, 150 and 799 from the top)
    const rects = await copies.evaluateAll((els) =>
      els.map((e) => {
        const st = (e as HTMLElement).style;
        return [st.left, st.top, st.width, st.height].map((v) => Number(v.replace(/%$/, '')));
      }),
    );
    // In the sheet's own pixels: 413 × 531 cells of a 1200 × 1800 sheet.
    const expectedRects = [
      [(150 / 1200) * 100, (150 / 1800) * 100, (413 / 1200) * 100, (531 / 1800) * 100],
      [(150 / 1200) * 100, (799 / 1800) * 100, (413 / 1200) * 100, (531 / 1800) * 100],
    ];
    expect(rects).toHaveLength(2);
    rects.forEach((rect, i) => rect.forEach((v, j) => expect(v).toBeCloseTo(expectedRects[i][j], 4)));

    // the second printer, greyscale, PRINT
    const printer = activePane(page).getByLabel('Printer', { exact: true });
    expect(await printer.inputValue()).toBe(PRINTERS[0]);
    expect(await texts(page, '.tab-pane:not(.hidden) .printer-select option')).toEqual(PRINTERS);
    await printer.selectOption(PRINTERS[1]);
    await activePane(page).getByLabel('Colour mode').selectOption('Greyscale');
    await activePane(page).locator('.print-button').click();
    await expect.poll(async () => (await hostCalls(page, 'print_sheet'))[0]?.outcome, POLL).toBeDefined();
    const printed = await onlyCall(page, 'print_sheet');
    expect([printed.args, printed.outcome]).toEqual([
      {
        // printed from the file: the host reads the original, not the version shown
        dataUrl: null,
        path: jpeg,
        paperWidthIn: 4,
        paperLengthIn: 6,
        photoWidthCm: 3.5,
        photoLengthCm: 4.5,
        copies: 2,
        marginCm: 1,
        borderIn: 0.5,
        printer: 'Photo Lab Printer',
        colorMode: 'Greyscale',
        // Filled: the largest 7 : 9 part of the 600 x 800 photo, centred.
        crop: { x: 0, y: 15, width: 600, height: 771 },
        cutGuides: false,
      },
      { ok: true, value: null },
    ]);

    // nothing failed along the way
    expect(failures(await hostCalls(page))).toEqual([]);
    expect(pageErrors).toEqual([]);
  });
});
