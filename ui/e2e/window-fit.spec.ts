import { afterEach, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import type { PageSession } from './support';
import { activePane, dialog, openFirstImage, openPhotoPage, runSearch } from './photo-support';

// The window opens at 800 × 600: there every main action and the whole sheet
// must be on screen without scrolling.
const VIEWPORT = { width: 800, height: 600 };

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

/** The element's box lies wholly inside the viewport and nothing needs scrolling to reach it. */
async function expectInside(page: Page, target: Locator, what: string): Promise<void> {
  const box = await target.boundingBox();
  expect(box, what).not.toBeNull();
  const { x, y, width, height } = box!;
  expect({
    what,
    left: x >= 0,
    top: y >= 0,
    right: x + width <= VIEWPORT.width,
    bottom: y + height <= VIEWPORT.height,
  }).toEqual({
    what,
    left: true,
    top: true,
    right: true,
    bottom: true,
  });
}

async function pageScrolls(page: Page): Promise<boolean> {
  return page.evaluate(() => document.documentElement.scrollHeight > window.innerHeight);
}

/** Whether a select shows its chosen label whole (measured with the select's own font). */
async function labelFits(select: Locator): Promise<boolean> {
  return select.evaluate((el: HTMLSelectElement) => {
    const cs = getComputedStyle(el);
    const ctx = document.createElement('canvas').getContext('2d')!;
    ctx.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
    const text = el.options[el.selectedIndex]?.text ?? '';
    // The drop-down arrow takes about 20px of the content box.
    const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight) - 20;
    return ctx.measureText(text).width <= room;
  });
}

describe('at 800 × 600', () => {
  it('the image view, the print dialog and the preview show every action and the whole sheet', async () => {
    s = await openPhotoPage({ viewport: VIEWPORT });
    const { page } = s;
    await runSearch(page);
    await openFirstImage(page);
    await expectInside(page, activePane(page).getByRole('button', { name: 'Print' }), 'image Print');
    expect(await pageScrolls(page)).toBe(false);

    await activePane(page).getByRole('button', { name: 'Print' }).click();
    const box = dialog(page);
    await box.waitFor();
    // Nothing to scroll to inside the dialog, its buttons on screen, preset labels whole.
    expect(await box.evaluate((el) => el.scrollHeight <= el.clientHeight)).toBe(true);
    await expectInside(page, box.getByRole('button', { name: 'Preview to Print' }), 'Preview to Print');
    await expectInside(page, box.getByRole('button', { name: 'Cancel this Print' }), 'Cancel this Print');
    expect(await labelFits(box.getByLabel('Photo dimension'))).toBe(true);
    for (const paper of ['A4', '3R (L Size)', 'Passport Photo']) {
      await box.getByLabel('Paper type').selectOption(paper);
      expect(await labelFits(box.getByLabel('Paper type')), paper).toBe(true);
    }

    // The same preview tab set up as a 4 × 6 card, an A4 sheet and an A4 sheet turned.
    let first = true;
    for (const [paper, orientation] of [
      ['4R (KG)', 'Portrait'],
      ['A4', 'Portrait'],
      ['A4', 'Landscape'],
    ] as const) {
      if (!first) await activePane(page).getByRole('button', { name: 'EDIT PREVIEW' }).click();
      await box.getByLabel('Paper type').selectOption(paper);
      await box.getByRole('button', { name: orientation }).click();
      await box.getByRole('button', { name: first ? 'Preview to Print' : 'Update Preview' }).click();
      first = false;
      const pane = activePane(page);
      const sheet = pane.locator('.paper-preview');
      await sheet.waitFor();
      const what = `${paper} ${orientation}`;
      await expectInside(page, pane.locator('.print-button'), `PRINT, ${what}`);
      await expectInside(page, sheet, `sheet, ${what}`);
      // The sheet keeps its proportions while it shrinks.
      const { width, height } = (await sheet.boundingBox())!;
      const [w, l] = paper === 'A4' ? [8.27, 11.69] : [4, 6];
      const ratio = orientation === 'Landscape' ? l / w : w / l;
      expect(Math.abs(width / height - ratio), what).toBeLessThan(0.02);
      expect(Math.min(width, height), what).toBeGreaterThan(150);
      expect(await pageScrolls(page)).toBe(false);
    }
  });
});
