import { describe, expect, it } from 'vitest';
import { chosenFormat, formatsForCell, frameGuides, headLines, ID_FORMATS, sizeKey } from './idFormats';

const byId = (id: string) => ID_FORMATS.find((f) => f.id === id)!;

describe('which formats a cell is', () => {
  it.each([
    [
      '3.5 × 4.5 cm: the five formats of that size, in offering order',
      3.5,
      4.5,
      ['eu-schengen', 'germany', 'uk', 'japan', 'india'],
    ],
    ['within half a millimetre', 3.54, 4.46, ['eu-schengen', 'germany', 'uk', 'japan', 'india']],
    ['more than half a millimetre off', 3.56, 4.5, []],
    ['2 × 2 inches given in centimetres', 5.08, 5.08, ['us']],
    ['5 × 5 cm is within half a millimetre of 2 inches', 5.1, 5.1, ['us']],
    ['Canada', 5, 7, ['canada']],
    ['China', 3.3, 4.8, ['china']],
    ['turned on its side is no format', 4.5, 3.5, []],
    ['a missing size', 3.5, null, []],
  ])('%s', (_name, w, l, ids) => {
    expect(formatsForCell(w, l).map((f) => f.id)).toEqual(ids);
  });

  it('the remembered choice among formats of one size, else the first', () => {
    const formats = formatsForCell(3.5, 4.5);
    expect(sizeKey(formats[0])).toBe('35x45');
    expect(sizeKey(byId('us'))).toBe('50.8x50.8');
    expect(chosenFormat(formats, {})!.id).toBe('eu-schengen');
    expect(chosenFormat(formats, { '35x45': 'uk' })!.id).toBe('uk');
    // A choice made for another size, or of a format no longer listed, does not apply.
    expect(chosenFormat(formats, { '33x48': 'china' })!.id).toBe('eu-schengen');
    expect(chosenFormat(formats, { '35x45': 'gone' })!.id).toBe('eu-schengen');
    expect(chosenFormat([], {})).toBeNull();
  });
});

describe('head lines, in millimetres from the top edge', () => {
  it.each([
    // Centred on the photo's length: 45 mm, heads 32–36 mm.
    ['eu-schengen', { crown: 4.5, chin: 40.5 }, { crown: 6.5, chin: 38.5 }, null],
    ['uk', { crown: 5.5, chin: 39.5 }, { crown: 8, chin: 37 }, null],
    ['canada', { crown: 17, chin: 53 }, { crown: 19.5, chin: 50.5 }, null],
    ['india', { crown: 4.5, chin: 40.5 }, { crown: 6.75, chin: 38.25 }, null],
    // The space above the head decides the crowns: the largest at the least space, the smallest at the most.
    ['china', { crown: 3, chin: 36 }, { crown: 5, chin: 33 }, null],
    ['japan', { crown: 2, chin: 38 }, { crown: 6, chin: 38 }, null],
    // Centred on the eye band: Germany 13–23 mm down; the US 1 1/8–1 3/8 inch above the bottom of 2 inches.
    ['germany', { crown: 0, chin: 36 }, { crown: 2, chin: 34 }, [13, 23]],
    ['us', { crown: 1.5875, chin: 36.5125 }, { crown: 6.35, chin: 31.75 }, [15.875, 22.225]],
  ])('%s', (id, largest, smallest, eyes) => {
    const h = headLines(byId(id));
    expect(h.largest.crown).toBeCloseTo(largest.crown, 9);
    expect(h.largest.chin).toBeCloseTo(largest.chin, 9);
    expect(h.smallest.crown).toBeCloseTo(smallest.crown, 9);
    expect(h.smallest.chin).toBeCloseTo(smallest.chin, 9);
    if (eyes) {
      expect(h.eyes![0]).toBeCloseTo(eyes[0], 9);
      expect(h.eyes![1]).toBeCloseTo(eyes[1], 9);
    } else expect(h.eyes).toBeNull();
    // Every head lies on the photo, and the allowed head heights are kept.
    const f = byId(id);
    expect(h.largest.crown).toBeGreaterThanOrEqual(0);
    expect(h.largest.chin).toBeLessThanOrEqual(f.lengthMm);
    expect(h.largest.chin - h.largest.crown).toBeCloseTo(f.headMm[1], 9);
    expect(h.smallest.chin - h.smallest.crown).toBeCloseTo(f.headMm[0], 9);
  });

  it("the authorities' figures as listed", () => {
    const rows = ID_FORMATS.map((f) => [f.id, f.widthMm, f.lengthMm, ...f.headMm]);
    expect(rows).toEqual([
      ['eu-schengen', 35, 45, 32, 36],
      ['germany', 35, 45, 32, 36],
      ['uk', 35, 45, 29, 34],
      ['japan', 35, 45, 32, 36],
      ['india', 35, 45, 31.499999999999996, 36],
      ['us', 50.8, 50.8, 25.4, 34.925],
      ['canada', 50, 70, 31, 36],
      ['china', 33, 48, 28, 33],
    ]);
  });
});

describe('guides on the frame', () => {
  it('are placed in percent of the cell length, with the eye band where the format has one', () => {
    const g = frameGuides(byId('germany'), 4.5);
    expect(g.name).toBe('Germany');
    expect(g.lines.map((l) => [l.kind, l.head, +l.top.toFixed(3)])).toEqual([
      ['crown', 'largest', 0],
      ['crown', 'smallest', 4.444],
      ['chin', 'smallest', 75.556],
      ['chin', 'largest', 80],
    ]);
    expect(g.eyes!.top).toBeCloseTo((13 / 45) * 100, 9);
    expect(g.eyes!.height).toBeCloseTo((10 / 45) * 100, 9);
    expect(frameGuides(byId('uk'), 4.5).eyes).toBeNull();
  });

  it('measure from the cell actually printed, a little off the format', () => {
    const g = frameGuides(byId('china'), 4.8);
    expect(g.lines[0].top).toBeCloseTo(6.25, 9);
    expect(frameGuides(byId('china'), 4.75).lines[0].top).toBeCloseTo((3 / 47.5) * 100, 9);
  });
});
