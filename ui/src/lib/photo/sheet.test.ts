import { describe, expect, it } from 'vitest';
import {
  capacity,
  cutGuides,
  fitInCell,
  fitLine,
  paperAspectRatio,
  printSheetArgs,
  px,
  sheetArgs,
  sheetLayout,
  sheetPreview,
} from './sheet';
import hostTable from './host-sheet-cells.json';
import type { PrintSettings } from './settings';

// Each copy's cell in percent of the oriented paper, as the preview places
// a photo whose size is not known yet.
const previewRects = (s: PrintSettings) => sheetPreview(s, null, null, false).copies.map((c) => c.box);

// 4 × 6 inch card with passport photos: the set-up the counter uses most.
const card: PrintSettings = {
  copies: 8,
  orientation: 'portrait',
  paperType: '4R (KG)',
  paperWidth: 4,
  paperLength: 6,
  photoPreset: 'Passport',
  photoWidth: 3.5,
  photoLength: 4.5,
  marginCm: 1,
  borderIn: 0.5,
};

const with_ = (over: Partial<PrintSettings>): PrintSettings => ({ ...card, ...over });

describe('capacity', () => {
  it.each([
    ['2 × 2 passport paper is too small', with_({ paperWidth: 2, paperLength: 2 }), 0],
    ['4 × 6 portrait', card, 2],
    ['4 × 6 landscape', with_({ orientation: 'landscape' }), 3],
    ['empty border counts as 0.5 inch, not 0', with_({ borderIn: null }), 2],
    ['a real 0 border gives room for more', with_({ borderIn: 0 }), 4],
    ['negative border counts as 0', with_({ borderIn: -1 }), 4],
    [
      'empty gap counts as 0 (A4: 5 × 6 instead of 4 × 5)',
      with_({ marginCm: null, paperWidth: 8.27, paperLength: 11.69 }),
      30,
    ],
    ['empty paper size counts as 0', with_({ paperWidth: null }), 0],
    ['zero photo width', with_({ photoWidth: 0 }), 0],
    ['negative photo length typed by hand', with_({ photoLength: -3 }), 0],
    ['paper smaller than twice the border', with_({ paperWidth: 0.9 }), 0],
    ['no photo size: one cell fills the usable area', with_({ photoWidth: null, photoLength: null }), 1],
    ['A4 holds 4 × 5 passport photos', with_({ paperWidth: 8.27, paperLength: 11.69 }), 20],
  ])('%s', (_name, settings, expected) => {
    expect(capacity(settings)).toBe(expected);
  });
});

describe('fit line', () => {
  it.each([
    [
      'nothing fits',
      with_({ paperWidth: 2, paperLength: 2, copies: 5 }),
      `Photos don't fit on this paper (with a 0.5" page border).`,
      true,
    ],
    ['more wanted than fit', with_({ copies: 5 }), 'Only 2 of 5 fit per sheet (max 2, incl. 0.5" border).', true],
    ['all fit', with_({ copies: 2 }), 'All 2 fit — up to 2 per sheet (incl. 0.5" border).', false],
    [
      'landscape fits three',
      with_({ copies: 1, orientation: 'landscape' }),
      'All 1 fit — up to 3 per sheet (incl. 0.5" border).',
      false,
    ],
    [
      'empty border shown as 0.5',
      with_({ copies: 5, borderIn: null }),
      'Only 2 of 5 fit per sheet (max 2, incl. 0.5" border).',
      true,
    ],
    [
      'border in shortest form',
      with_({ copies: 4, borderIn: 0 }),
      'All 4 fit — up to 4 per sheet (incl. 0" border).',
      false,
    ],
    [
      'fractional border',
      with_({ copies: 3, borderIn: 0.25, orientation: 'landscape' }),
      'All 3 fit — up to 3 per sheet (incl. 0.25" border).',
      false,
    ],
  ])('%s', (_name, settings, text, error) => {
    expect(fitLine(settings)).toEqual({ text, error });
  });
});

describe('preview rectangles', () => {
  const pct = (r: { left: number; top: number; width: number; height: number }) => ({
    left: +r.left.toFixed(2),
    top: +r.top.toFixed(2),
    width: +r.width.toFixed(2),
    height: +r.height.toFixed(2),
  });

  it("4 × 6 portrait: one column of two, in the host's pixels (413 × 531 cells at 150,150 and 150,799)", () => {
    expect(previewRects(card).map(pct)).toEqual([
      { left: 12.5, top: 8.33, width: 34.42, height: 29.5 },
      { left: 12.5, top: 44.39, width: 34.42, height: 29.5 },
    ]);
  });

  it('4 × 6 landscape: one row of three, at 150, 681 and 1212 of 1800 pixels', () => {
    const rects = previewRects(with_({ orientation: 'landscape' })).map(pct);
    expect(rects.map((r) => r.left)).toEqual([8.33, 37.83, 67.33]);
    expect(new Set(rects.map((r) => r.top))).toEqual(new Set([12.5]));
  });

  it('draws no more copies than asked for, row-major', () => {
    const a4 = with_({ paperWidth: 8.27, paperLength: 11.69, copies: 6 });
    const rects = previewRects(a4);
    expect(rects).toHaveLength(6);
    // Four columns on the first row, the fifth copy starts the second row.
    expect(rects[4].left).toBeCloseTo(rects[0].left);
    expect(rects[4].top).toBeGreaterThan(rects[3].top);
    expect(rects[3].top).toBeCloseTo(rects[0].top);
  });

  it('only the photo length empty: the whole usable area is one cell, as on the printed sheet', () => {
    const rects = previewRects(with_({ photoLength: null, copies: 3 }));
    expect(rects.map(pct)).toEqual([{ left: 12.5, top: 8.33, width: 75, height: 83.33 }]);
  });

  it.each([
    ['zero photo width', with_({ photoWidth: 0 })],
    ['paper smaller than twice the border', with_({ paperWidth: 0.8 })],
    ['zero paper length', with_({ paperLength: 0 })],
    ['cell wider than the paper', with_({ photoWidth: 20 })],
  ])('%s draws nothing', (_name, settings) => {
    expect(previewRects(settings)).toEqual([]);
  });

  it('paper box ratio follows the orientation and keeps the numbers as they stand', () => {
    expect(paperAspectRatio(card)).toBe('4 / 6');
    expect(paperAspectRatio(with_({ orientation: 'landscape' }))).toBe('6 / 4');
    expect(paperAspectRatio(with_({ paperWidth: 8.27, paperLength: 11.69 }))).toBe('8.27 / 11.69');
  });
});

describe('print_sheet arguments', () => {
  it('sends the oriented paper and fills the empty gap and border', () => {
    const s = with_({ orientation: 'landscape', marginCm: null, borderIn: null, photoLength: null, copies: 3 });
    expect(printSheetArgs({ dataUrl: 'data:image/png;base64,AA==' }, s, 'Counter Printer', 'Greyscale')).toEqual({
      dataUrl: 'data:image/png;base64,AA==',
      path: null,
      paperWidthIn: 6,
      paperLengthIn: 4,
      photoWidthCm: 3.5,
      photoLengthCm: null,
      copies: 3,
      marginCm: 0,
      borderIn: 0.5,
      printer: 'Counter Printer',
      colorMode: 'Greyscale',
      crop: null,
      cutGuides: false,
    });
  });

  it('sends the crop and the cut guides as chosen', () => {
    const crop = { x: 10, y: 20, width: 700, height: 900 };
    const args = printSheetArgs({ dataUrl: 'data:x', path: '/p/a.jpg' }, card, 'P', 'Color', { crop, cutGuides: true });
    expect(args).toMatchObject({ crop, cutGuides: true });
  });

  it('prints a photo with a file from the file, not from the smaller version shown', () => {
    const args = printSheetArgs({ dataUrl: 'data:image/jpeg;base64,AA==', path: '/photos/a.jpg' }, card, 'P', 'Color');
    expect(args.path).toBe('/photos/a.jpg');
    expect(args.dataUrl).toBeNull();
  });
});

describe("the host's whole-pixel rules", () => {
  it.each([
    [0.5, 1],
    [1.5, 2],
    [2.5, 3],
    [413.4, 413],
    [-3, 0],
    [Number.NaN, 0],
    [1e12, 4294967295],
  ])('px(%d) is %d', (v, expected) => {
    expect(px(v)).toBe(expected);
  });

  it('2.8 cm squares on a 4 × 6 card: 6 copies, not the 8 that centimetres suggest', () => {
    const s = with_({ photoWidth: 2.8, photoLength: 2.8, marginCm: 0.5, copies: 8 });
    expect(capacity(s)).toBe(6);
    expect(previewRects(s)).toHaveLength(6);
    expect(fitLine(s).text).toBe('Only 6 of 8 fit per sheet (max 6, incl. 0.5" border).');
  });

  // The table's host cells are written and checked by the native sheet_cells tool.
  it.each(hostTable.cases.map((c) => [c.name, c] as const))("%s: the page lays out the host's cells", (_name, c) => {
    const settings = c.settings as PrintSettings;
    // The crop and the cut guides go beside the layout's own arguments.
    const { crop: _crop, cutGuides: _guides, ...layoutArgs } = c.args as HostCase['args'];
    expect(sheetArgs(settings)).toEqual(layoutArgs);
    // Set-ups with a photo also hold the host's fit of the crop, else of the whole photo.
    const hostCase = c as unknown as HostCase;
    const picture = hostCase.args.crop ?? hostCase.photo ?? null;
    const layout = sheetLayout(sheetArgs(settings), picture);
    expect({
      width: layout.width,
      height: layout.height,
      cellWidth: layout.cellWidth,
      cellHeight: layout.cellHeight,
      columns: layout.columns,
      rows: layout.rows,
      cells: layout.cells.map(({ x, y }) => [x, y]),
      ...(hostCase.host.fit ? { fit: layout.fit } : {}),
    }).toEqual(c.host);
    expect(capacity(settings)).toBe(c.host.columns * c.host.rows);
  });
});

/** A case of the host's table; set-ups with a photo (and perhaps a crop) carry the host's fit. */
interface HostCase {
  name: string;
  settings: unknown;
  args: Record<string, unknown> & { crop?: { x: number; y: number; width: number; height: number } | null };
  photo?: { width: number; height: number };
  host: { fit?: { width: number; height: number; xOffset: number; yOffset: number } };
}

describe('the photo in its cell, as the host draws it', () => {
  it.each([
    // The host's own examples: a tall photo narrowed and centred, a small wide one enlarged.
    ['3000 × 4000 in 413 × 531', { width: 3000, height: 4000 }, { width: 398, height: 531, xOffset: 7, yOffset: 0 }],
    ['400 × 300 in 413 × 531', { width: 400, height: 300 }, { width: 413, height: 310, xOffset: 0, yOffset: 110 }],
    // A crop of the cell's shape in whole pixels fills the cell exactly.
    ['a 7 : 9 crop of 1400 × 1800', { width: 1400, height: 1800 }, { width: 413, height: 531, xOffset: 0, yOffset: 0 }],
    [
      'a one-pixel sliver keeps a pixel',
      { width: 1, height: 100000 },
      { width: 1, height: 531, xOffset: 206, yOffset: 0 },
    ],
  ])('%s', (_name, picture, fit) => {
    expect(fitInCell(picture, 413, 531)).toEqual(fit);
  });

  it("the host's table holds cropped set-ups", () => {
    const cases = hostTable.cases as unknown as HostCase[];
    expect(cases.filter((c) => c.args.crop && c.host.fit).length).toBeGreaterThan(0);
  });

  it('the preview shows the crop: the whole photo placed so that the crop lands on the drawn box', () => {
    const photo = { width: 3000, height: 2000 };
    const crop = { x: 1000, y: 200, width: 1400, height: 1800 };
    const { copies } = sheetPreview(card, photo, crop, false);
    expect(copies).toHaveLength(2);
    // 413 × 531 at (150, 150) of 1200 × 1800: the cell itself.
    expect(copies[0].box.left).toBeCloseTo(12.5, 9);
    expect(copies[0].box.width).toBeCloseTo((413 / 1200) * 100, 9);
    expect(copies[0].box.height).toBeCloseTo((531 / 1800) * 100, 9);
    const p = copies[0].photo!;
    // The crop's left edge at the box's left edge, its right edge at the box's right edge.
    expect(p.left + (crop.x / photo.width) * p.width).toBeCloseTo(0, 9);
    expect(p.left + ((crop.x + crop.width) / photo.width) * p.width).toBeCloseTo(100, 9);
    expect(p.top + ((crop.y + crop.height) / photo.height) * p.height).toBeCloseTo(100, 9);
  });

  it('the preview fits the whole photo as the host does when there is no crop', () => {
    const { copies } = sheetPreview(card, { width: 3000, height: 4000 }, null, false);
    expect(copies[0].photo).toBeNull();
    expect(copies[0].contain).toBe(false);
    expect((copies[0].box.left / 100) * 1200).toBeCloseTo(157, 9);
    expect((copies[0].box.width / 100) * 1200).toBeCloseTo(398, 9);
  });
});

describe('cut guides', () => {
  const lines = (s: PrintSettings, picture: { width: number; height: number } | null) =>
    cutGuides(sheetLayout(sheetArgs(s), picture)).map((g) => `${g.axis}=${g.at} ${g.from}-${g.to}`);

  it('4 × 6 card: a line on each side of the column and of each row, across the whole sheet', () => {
    expect(lines(card, { width: 1400, height: 1800 })).toEqual([
      'x=149 0-1800',
      'x=563 0-1800',
      'y=149 0-1200',
      'y=681 0-1200',
      'y=798 0-1200',
      'y=1330 0-1200',
    ]);
  });

  it('without a gap the line beside a cell lies on its neighbour and stops at that photo', () => {
    const s = with_({ orientation: 'landscape', marginCm: 0, copies: 3 });
    // Cells at x = 150, 563 and 976, 413 × 531 at y = 150, filled by the crop.
    expect(lines(s, { width: 700, height: 900 }).filter((l) => l.startsWith('x'))).toEqual([
      'x=149 0-1200',
      'x=562 0-150',
      'x=562 681-1200',
      'x=563 0-150',
      'x=563 681-1200',
      'x=975 0-150',
      'x=975 681-1200',
      'x=976 0-150',
      'x=976 681-1200',
      'x=1389 0-1200',
    ]);
  });

  it('no border: the lines that would lie off the sheet are left out', () => {
    const s = with_({ borderIn: 0, copies: 1 });
    expect(lines(s, null)).toEqual(['x=413 0-1800', 'y=531 0-1200']);
  });

  it('only columns and rows that hold a copy get lines; a fitted photo leaves its cell edges free', () => {
    // Two of four places on 4 × 6 without border: one row of two.
    const s = with_({ borderIn: 0, copies: 2, marginCm: 1 });
    const got = lines(s, { width: 3000, height: 4000 });
    expect(got.filter((l) => l.startsWith('y'))).toEqual(['y=531 0-1200']);
    expect(got.filter((l) => l.startsWith('x'))).toEqual(['x=413 0-1800', 'x=530 0-1800', 'x=944 0-1800']);
  });

  it('the preview draws them only when chosen, one sheet pixel thick', () => {
    expect(sheetPreview(card, null, null, false).guides).toEqual([]);
    const guides = sheetPreview(card, null, null, true).guides;
    expect(guides).toHaveLength(6);
    expect((guides[0].left / 100) * 1200).toBeCloseTo(149, 9);
    expect((guides[0].width / 100) * 1200).toBeCloseTo(1, 9);
    expect(guides[0].height).toBeCloseTo(100, 9);
  });
});
