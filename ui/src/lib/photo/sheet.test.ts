import { describe, expect, it } from 'vitest';
import { capacity, fitLine, paperAspectRatio, previewRects, printSheetArgs, px, sheetArgs, sheetLayout } from './sheet';
import hostTable from './host-sheet-cells.json';
import type { PrintSettings } from './settings';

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
    });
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
    expect(sheetArgs(settings)).toEqual(c.args);
    const layout = sheetLayout(sheetArgs(settings));
    expect({
      width: layout.width,
      height: layout.height,
      cellWidth: layout.cellWidth,
      cellHeight: layout.cellHeight,
      columns: layout.columns,
      rows: layout.rows,
      cells: layout.cells.map(({ x, y }) => [x, y]),
    }).toEqual(c.host);
    expect(capacity(settings)).toBe(c.host.columns * c.host.rows);
  });
});
