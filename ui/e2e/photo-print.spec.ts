import { afterEach, describe, expect, it } from 'vitest';
import { fakeCalls, lumoraStorage, setReply, type PageSession } from './support';
import {
  activePane,
  callArgs,
  dialog,
  field,
  fitInfo,
  openFirstImage,
  openPhotoPage,
  paneIds,
  runSearch,
  texts,
} from './photo-support';

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

const START = Date.UTC(2026, 11, 15, 9, 0, 0);
// The fake clock flows from START while the page loads; it is stopped here
// before a preview is made so the tab's id is known.
const T = START + 120_000;

const stored = async (page: PageSession['page']) => {
  const t = (await lumoraStorage(page))['lumora.printSettings'];
  return t === undefined ? undefined : JSON.parse(t);
};

async function openDialogOnFirstImage(page: PageSession['page']): Promise<void> {
  await runSearch(page);
  await openFirstImage(page);
  await activePane(page).getByRole('button', { name: 'Print' }).click();
  await dialog(page).waitFor();
}

async function previewImages(page: PageSession['page']) {
  return activePane(page).locator('.paper-preview img');
}

describe('print dialog and sheet preview', () => {
  it('sets up a sheet, previews it and sends print_sheet with exactly the preview values', async () => {
    s = await openPhotoPage({ clockAt: START });
    const { page } = s;
    await openDialogOnFirstImage(page);

    // First use: the first presets, 5 copies, nothing fits on 2 × 2 paper.
    expect(await texts(page, '.print-dialog .modal-title')).toEqual(['Print']);
    expect(await field(page, 'Paper type').inputValue()).toBe('Passport Photo');
    expect(await field(page, 'Photo dimension').inputValue()).toBe('Passport');
    expect(await texts(page, '.print-dialog select >> nth=0 >> option')).toEqual([
      'Passport Photo (2" x 2")',
      '3R (L Size) (3.5" x 5")',
      '4R (KG) (4" x 6")',
      '5R (2L) (5" x 7")',
      '6R (6" x 8")',
      '8R (8" x 10")',
      '10R (10" x 12")',
      'A6 (4.13" x 5.83")',
      'A5 (5.83" x 8.27")',
      'A4 (8.27" x 11.69")',
      'Custom',
    ]);
    expect(await texts(page, '.print-dialog select >> nth=1 >> option')).toEqual([
      'Passport (3.5cm x 4.5cm)',
      'Custom',
    ]);
    expect(await texts(page, 'button.copies-chip.active')).toEqual([]);
    expect(await page.locator('.copies-custom').inputValue()).toBe('5');
    expect(await fitInfo(page)).toEqual({
      text: `Photos don't fit on this paper (with a 0.5" page border).`,
      error: true,
    });
    // The values it opened with are remembered at once.
    expect(await stored(page)).toEqual({
      copies: 5,
      orientation: 'portrait',
      paperType: 'Passport Photo',
      paperWidth: 2,
      paperLength: 2,
      photoPreset: 'Passport',
      photoWidth: 3.5,
      photoLength: 4.5,
      marginCm: 1,
      borderIn: 0.5,
    });

    await field(page, 'Paper type').selectOption('4R (KG)');
    expect(await field(page, 'Width (in)').inputValue()).toBe('4');
    expect(await field(page, 'Length (in)').inputValue()).toBe('6');
    expect(await fitInfo(page)).toEqual({ text: 'Only 2 of 5 fit per sheet (max 2, incl. 0.5" border).', error: true });
    await dialog(page).getByRole('button', { name: '2', exact: true }).click();
    expect(await page.locator('.copies-custom').inputValue()).toBe('');
    expect(await fitInfo(page)).toEqual({ text: 'All 2 fit — up to 2 per sheet (incl. 0.5" border).', error: false });
    await dialog(page).getByRole('button', { name: 'Landscape' }).click();
    expect(await texts(page, '.orientation-toggle .active')).toEqual(['Landscape']);
    expect(await fitInfo(page)).toEqual({ text: 'All 2 fit — up to 3 per sheet (incl. 0.5" border).', error: false });

    // Emptied gap and border: the border still counts as half an inch.
    await field(page, 'Margin between photos (cm)').fill('');
    await field(page, 'Page border (in)').fill('');
    expect(await fitInfo(page)).toEqual({ text: 'All 2 fit — up to 3 per sheet (incl. 0.5" border).', error: false });
    const expected = {
      copies: 2,
      orientation: 'landscape',
      paperType: '4R (KG)',
      paperWidth: 4,
      paperLength: 6,
      photoPreset: 'Passport',
      photoWidth: 3.5,
      photoLength: 4.5,
      marginCm: null,
      borderIn: null,
    };
    expect(await stored(page)).toEqual(expected);
    expect(Object.keys(await stored(page))).toEqual(Object.keys(expected));

    await page.clock.pauseAt(T);
    await dialog(page).getByRole('button', { name: 'Preview to Print' }).click();
    expect(await dialog(page).count()).toBe(0);
    expect(await texts(page, '.tab-label')).toEqual(['Search', 'IMG_0001.jpg', 'Print Preview']);
    expect((await paneIds(page)).active).toEqual([`preview-${T}`]);
    const box = activePane(page).locator('.paper-preview');
    expect(await box.evaluate((el) => getComputedStyle(el).aspectRatio)).toBe('6 / 4');
    const imgs = await previewImages(page);
    expect(await imgs.count()).toBe(2);
    expect(await imgs.first().getAttribute('alt')).toBe('Print Preview');
    // Landscape 4 × 6 with no gap: copies side by side, a border's width from the
    // edges, where the host puts them (150 and 563 of 1800 pixels).
    const styles = await activePane(page)
      .locator('.paper-preview .sheet-copy')
      .evaluateAll((els) => els.map((e) => (e as HTMLElement).style.cssText));
    expect(styles[0]).toMatch(/left: 8\.333\d*%; top: 12\.5%/);
    expect(styles[1]).toMatch(/left: 31\.27\d*%; top: 12\.5%/);

    // The printer and colour choices, then PRINT.
    const printer = activePane(page).getByLabel('Printer', { exact: true });
    expect(await printer.inputValue()).toBe('Front Desk Printer');
    expect(await texts(page, '.tab-pane:not(.hidden) .printer-select option')).toEqual([
      'Front Desk Printer',
      'Photo Printer',
    ]);
    await printer.selectOption('Photo Printer');
    await activePane(page).getByLabel('Colour mode').selectOption('Greyscale');
    const printButton = activePane(page).locator('.print-button');
    await printButton.click();
    await expect.poll(async () => (await fakeCalls(page, 'print_sheet')).length).toBe(1);
    const dataUrl = await activePane(page).locator('.paper-preview img').first().getAttribute('src');
    // The sheet is made from the photo's file; the preview draws a smaller version of it.
    expect(await callArgs(page, 'print_sheet')).toEqual([
      {
        dataUrl: null,
        path: expect.stringMatching(/IMG_0001\.jpg$/),
        paperWidthIn: 6,
        paperLengthIn: 4,
        photoWidthCm: 3.5,
        photoLengthCm: 4.5,
        copies: 2,
        marginCm: 0,
        borderIn: 0.5,
        printer: 'Photo Printer',
        colorMode: 'Greyscale',
        // Fill is the default with both photo sizes: the 350 × 450 photo is of the cell's shape, so all of it.
        crop: { x: 0, y: 0, width: 350, height: 450 },
        cutGuides: false,
      },
    ]);
    expect(dataUrl).toMatch(/^data:image\//);

    // Ten seconds of "SENDING PRINTING", whatever the host says.
    expect(await texts(page, '.tab-pane:not(.hidden) .print-button')).toEqual(['SENDING PRINTING']);
    expect(await printButton.isDisabled()).toBe(true);
    await page.clock.runFor(9_900);
    expect(await texts(page, '.tab-pane:not(.hidden) .print-button')).toEqual(['SENDING PRINTING']);
    await page.clock.runFor(200);
    await expect.poll(() => texts(page, '.tab-pane:not(.hidden) .print-button')).toEqual(['PRINT']);
    expect(await printButton.isDisabled()).toBe(false);
  });

  it('filters the free copies field and starts the next photo from the values last used', async () => {
    s = await openPhotoPage();
    const { page } = s;
    await openDialogOnFirstImage(page);
    const custom = page.locator('.copies-custom');
    expect(await custom.inputValue()).toBe('5');
    // Emptying the field leaves the count as it was.
    await custom.fill('');
    expect((await stored(page)).copies).toBe(5);

    await custom.pressSequentially('7');
    expect(await custom.inputValue()).toBe('7');
    await custom.pressSequentially('a');
    expect(await custom.inputValue()).toBe('7');
    await custom.pressSequentially('5');
    expect(await custom.inputValue()).toBe('20');
    expect(await custom.getAttribute('class')).toContain('active');
    expect((await stored(page)).copies).toBe(20);

    await custom.fill('0');
    expect(await texts(page, 'button.copies-chip.active')).toEqual(['1']);
    expect((await stored(page)).copies).toBe(1);
    // The field keeps what is typed while it has the focus; then a chip's count leaves it empty.
    expect(await custom.inputValue()).toBe('0');
    await custom.blur();
    expect(await custom.inputValue()).toBe('');

    // Two digits, 10 to 20, typed key by key: the first digit is not swallowed by chip 1.
    await custom.fill('');
    await custom.pressSequentially('12');
    expect(await custom.inputValue()).toBe('12');
    expect((await stored(page)).copies).toBe(12);
    await custom.fill('');
    await custom.pressSequentially('20');
    expect(await custom.inputValue()).toBe('20');
    expect((await stored(page)).copies).toBe(20);
    await custom.blur();
    expect(await custom.inputValue()).toBe('20');
    expect(await custom.getAttribute('class')).toContain('active');

    await custom.fill('3');
    await custom.fill('');
    expect((await stored(page)).copies).toBe(3);

    // Typing a fraction key by key passes through "0." without losing what was typed.
    const border = field(page, 'Page border (in)');
    await border.fill('');
    await border.pressSequentially('0.25');
    expect(await border.inputValue()).toBe('0.25');
    expect((await stored(page)).borderIn).toBe(0.25);
    expect((await fitInfo(page)).text).toBe(`Photos don't fit on this paper (with a 0.25" page border).`);

    // "Custom" empties the size; the confirm button then does nothing until it is filled.
    await field(page, 'Paper type').selectOption('Custom');
    expect(await field(page, 'Width (in)').inputValue()).toBe('');
    await dialog(page).getByRole('button', { name: 'Preview to Print' }).click();
    expect(await dialog(page).count()).toBe(1);
    await field(page, 'Width (in)').fill('5');
    await field(page, 'Length (in)').fill('7');
    expect(await field(page, 'Paper type').inputValue()).toBe('Custom');

    // Cancelling keeps what was remembered; the next dialog starts from it.
    await dialog(page).getByRole('button', { name: 'Cancel this Print' }).click();
    expect(await dialog(page).count()).toBe(0);
    expect(await texts(page, '.tab-label')).toEqual(['Search', 'IMG_0001.jpg']);
    await activePane(page).getByRole('button', { name: 'Print' }).click();
    expect(await page.locator('.copies-custom').inputValue()).toBe('3');
    expect(await field(page, 'Paper type').inputValue()).toBe('Custom');
    expect(await field(page, 'Width (in)').inputValue()).toBe('5');
    expect(await field(page, 'Length (in)').inputValue()).toBe('7');
  });

  it('edits a preview in place and makes its values the remembered ones', async () => {
    s = await openPhotoPage({ clockAt: START });
    const { page } = s;
    await openDialogOnFirstImage(page);
    await field(page, 'Paper type').selectOption('A4');
    await dialog(page).getByRole('button', { name: '8', exact: true }).click();
    await page.clock.pauseAt(T);
    await dialog(page).getByRole('button', { name: 'Preview to Print' }).click();
    expect(await (await previewImages(page)).count()).toBe(8);

    // Another sheet with other values is remembered meanwhile...
    await page.locator('.tab', { hasText: 'IMG_0001.jpg' }).locator('.tab-label').click();
    await activePane(page).getByRole('button', { name: 'Print' }).click();
    await dialog(page).getByRole('button', { name: '1', exact: true }).click();
    await dialog(page).getByRole('button', { name: 'Cancel this Print' }).click();
    expect((await stored(page)).copies).toBe(1);

    // ...and editing the preview brings back its own values, remembered as soon as the dialog opens.
    await page.locator('.tab', { hasText: 'Print Preview' }).locator('.tab-label').click();
    await activePane(page).getByRole('button', { name: 'EDIT PREVIEW' }).click();
    expect(await texts(page, '.print-dialog .modal-actions button')).toEqual(['Update Preview', 'Cancel this Update']);
    expect(await texts(page, 'button.copies-chip.active')).toEqual(['8']);
    expect(await field(page, 'Paper type').inputValue()).toBe('A4');
    expect((await stored(page)).copies).toBe(8);

    await dialog(page).getByRole('button', { name: '4', exact: true }).click();
    await dialog(page).getByRole('button', { name: 'Portrait' }).click();
    await field(page, 'Width (cm)').fill('5');
    await page.clock.runFor(5_000);
    await dialog(page).getByRole('button', { name: 'Update Preview' }).click();

    expect(await texts(page, '.tab-label')).toEqual(['Search', 'IMG_0001.jpg', 'Print Preview']);
    expect((await paneIds(page)).active).toEqual([`preview-${T}`]);
    expect(await (await previewImages(page)).count()).toBe(4);
    expect(await field(page, 'Photo dimension').count()).toBe(0);
    expect(await stored(page)).toMatchObject({ copies: 4, paperType: 'A4', photoPreset: 'Passport', photoWidth: 5 });

    // Cancelling an edit changes nothing.
    await activePane(page).getByRole('button', { name: 'EDIT PREVIEW' }).click();
    await dialog(page).getByRole('button', { name: '1', exact: true }).click();
    await dialog(page).getByRole('button', { name: 'Cancel this Update' }).click();
    expect(await (await previewImages(page)).count()).toBe(4);
  });

  it('shares the printer and colour between preview tabs, each with its own sheet and sending state', async () => {
    s = await openPhotoPage({ clockAt: START });
    const { page } = s;
    await openDialogOnFirstImage(page);
    await field(page, 'Paper type').selectOption('4R (KG)');
    await dialog(page).getByRole('button', { name: '8', exact: true }).click();
    await page.clock.pauseAt(T);
    await dialog(page).getByRole('button', { name: 'Preview to Print' }).click();

    await page.clock.runFor(1_000);
    await page.locator('.tab', { hasText: 'IMG_0001.jpg' }).locator('.tab-label').click();
    await activePane(page).getByRole('button', { name: 'Print' }).click();
    await dialog(page).getByRole('button', { name: 'Landscape' }).click();
    await dialog(page).getByRole('button', { name: 'Preview to Print' }).click();

    const [first, second] = [`preview-${T}`, `preview-${T + 1_000}`];
    expect((await paneIds(page)).all).toEqual(['search', expect.stringMatching(/^image-/), first, second]);
    const pane = (id: string) => page.locator(`.tab-pane[data-tab-id="${id}"]`);
    expect(await pane(first).locator('.paper-preview img').count()).toBe(2);
    expect(await pane(second).locator('.paper-preview img').count()).toBe(3);

    await pane(second).getByLabel('Printer', { exact: true }).selectOption('Photo Printer');
    await pane(second).getByLabel('Colour mode').selectOption('Greyscale');
    await page.locator('.tab-label', { hasText: 'Print Preview' }).first().click();
    expect(await pane(first).getByLabel('Printer', { exact: true }).inputValue()).toBe('Photo Printer');
    expect(await pane(first).getByLabel('Colour mode').inputValue()).toBe('Greyscale');

    // One sending tab at a time: printing from the second frees the first at once.
    await pane(first).locator('.print-button').click();
    expect(await texts(page, `.tab-pane[data-tab-id="${first}"] .print-button`)).toEqual(['SENDING PRINTING']);
    await page.locator('.tab-label', { hasText: 'Print Preview' }).nth(1).click();
    expect(await pane(second).locator('.print-button').textContent()).toContain('PRINT');
    await pane(second).locator('.print-button').click();
    expect(await texts(page, `.tab-pane[data-tab-id="${second}"] .print-button`)).toEqual(['SENDING PRINTING']);
    expect(await texts(page, `.tab-pane[data-tab-id="${first}"] .print-button`)).toEqual(['PRINT']);
    // The first tab's timer finds the second marked and leaves it alone.
    await page.clock.runFor(6_000);
    expect(await texts(page, `.tab-pane[data-tab-id="${second}"] .print-button`)).toEqual(['SENDING PRINTING']);
    await page.clock.runFor(4_100);
    await expect.poll(() => texts(page, `.tab-pane[data-tab-id="${second}"] .print-button`)).toEqual(['PRINT']);

    const sent = await callArgs(page, 'print_sheet');
    expect(sent.map((a) => [a.paperWidthIn, a.paperLengthIn, a.copies, a.printer, a.colorMode])).toEqual([
      [4, 6, 8, 'Photo Printer', 'Greyscale'],
      [6, 4, 8, 'Photo Printer', 'Greyscale'],
    ]);
  });

  it('offers no printer when none is installed', async () => {
    s = await openPhotoPage({ replies: { list_printers: { value: [] } } });
    const { page } = s;
    await openDialogOnFirstImage(page);
    await dialog(page).getByRole('button', { name: 'Preview to Print' }).click();
    const printer = activePane(page).getByLabel('Printer', { exact: true });
    expect(await texts(page, '.tab-pane:not(.hidden) .printer-select option')).toEqual(['No printers found']);
    expect(await printer.isDisabled()).toBe(true);
    expect(await activePane(page).locator('.print-button').isDisabled()).toBe(true);
    // Nothing fits on 2 × 2 paper: the box is drawn empty.
    expect(await (await previewImages(page)).count()).toBe(0);
  });

  it('keeps the sending state when the print fails, and shows the failure in the pane until the next print', async () => {
    s = await openPhotoPage({ clockAt: START, replies: { print_sheet: { error: 'No paint program found.' } } });
    const { page } = s;
    await openDialogOnFirstImage(page);
    await dialog(page).getByRole('button', { name: 'Preview to Print' }).click();
    await activePane(page).locator('.print-button').click();
    const alert = activePane(page).getByRole('alert');
    await expect.poll(() => alert.textContent()).toBe('No paint program found.');
    expect(await alert.evaluate((el) => getComputedStyle(el).color)).toBe('rgb(223, 18, 20)');
    expect(await texts(page, '.tab-pane:not(.hidden) .print-button')).toEqual(['SENDING PRINTING']);
    await page.clock.runFor(10_100);
    await expect.poll(() => texts(page, '.tab-pane:not(.hidden) .print-button')).toEqual(['PRINT']);
    expect(await alert.textContent()).toBe('No paint program found.');
    // The next print starts without the old error.
    await setReply(page, 'print_sheet', null);
    await activePane(page).locator('.print-button').click();
    expect(await alert.textContent()).toBe('');
  });
});
