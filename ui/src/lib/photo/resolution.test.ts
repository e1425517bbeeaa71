import { describe, expect, it } from 'vitest';
import { lowResolutionText, printedPpi, viewMaxSide } from './resolution';
import type { PrintSettings } from './settings';

const card: PrintSettings = {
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
};
// The whole usable 3 × 5 inch area of the card as one cell.
const fullCard: PrintSettings = { ...card, photoPreset: 'Custom', photoWidth: null, photoLength: null };

describe('the low resolution warning', () => {
  it.each([
    // [what, settings, photo, warning]
    ['a 24 MP photo as a passport photo', card, { width: 6000, height: 4000 }, null],
    ['a phone portrait as a passport photo: height decides, 451 ppi', card, { width: 600, height: 800 }, null],
    [
      '300 × 400 across 3 inches: 100 ppi',
      fullCard,
      { width: 300, height: 400 },
      'Low resolution for this size: 100 ppi',
    ],
    ['exactly 200 ppi is enough', fullCard, { width: 600, height: 800 }, null],
    ['just under 200 ppi', fullCard, { width: 599, height: 799 }, 'Low resolution for this size: 199 ppi'],
    // Landscape turns the paper, not the photo: a wide photo now has 5 inches of width.
    [
      'landscape card, wide photo: 900 px over 5 in',
      { ...fullCard, orientation: 'landscape' as const },
      { width: 900, height: 300 },
      'Low resolution for this size: 180 ppi',
    ],
    ['nothing fits: no warning', { ...card, paperWidth: 2, paperLength: 2 }, { width: 10, height: 10 }, null],
    ['size not known yet', card, null, null],
  ])('%s', (_what, settings, photo, warning) => {
    expect(lowResolutionText(settings, photo)).toBe(warning);
  });

  it('counts the pixels the fitted copy actually gets', () => {
    // 3.5 × 4.5 cm cell, 413 × 531 sheet pixels: a square photo is limited by the width.
    expect(printedPpi(card, { width: 350, height: 350 })).toBeCloseTo((300 * 350) / 413, 6);
  });
});

describe('the image view size', () => {
  it.each([
    [990, 512, 1, 990],
    [990, 512, 2, 1980],
    [1500, 512, 2, 2048],
    [300, 512, 1.5, 768],
    [0, 0, 1, 16],
    [800, 512, Number.NaN, 800],
  ])('pane %d × %d at %d device pixels per pixel asks for %d', (w, h, dpr, side) => {
    expect(viewMaxSide(w, h, dpr)).toBe(side);
  });

  it.each([
    // [what, pane, dpr, photo, side]
    ['a landscape 3:2 photo is held by the height', [1218, 512], 1, [6000, 4000], 768],
    ['a portrait photo in a wide pane', [1218, 512], 1, [4000, 6000], 512],
    ['a panorama is held by the width', [1000, 512], 2, [9000, 1000], 2000],
    ['a square photo', [400, 512], 1, [3000, 3000], 400],
    ['a small photo still asks for what the pane shows', [1218, 512], 1, [300, 200], 768],
    ['a photo of unknown size: any shape fits', [1218, 512], 1, [0, 0], 1218],
  ] as const)('%s', (_what, [w, h], dpr, [pw, ph], side) => {
    expect(viewMaxSide(w, h, dpr, { width: pw, height: ph })).toBe(side);
  });
});
