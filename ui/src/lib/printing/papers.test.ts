import { describe, expect, it } from 'vitest';
import { parseCapabilities, paperMark, paperMarkForSize, type PrinterCapabilities } from './papers';

// A generic PDF queue: Letter by default, A4 and 4 × 6 in listed by the millimetre.
const PDF_QUEUE: PrinterCapabilities = parseCapabilities({
  papers: [
    { name: 'Letter', label: 'US Letter', widthIn: 8.5, lengthIn: 11 },
    { name: 'A4', label: 'A4', widthIn: 210 / 25.4, lengthIn: 297 / 25.4 },
    { name: '4x6', label: '4 x 6"', widthIn: 4, lengthIn: 6 },
  ],
  defaultPaper: 'Letter',
  color: true,
});

const NOT_OFFERED = 'not offered by this printer: prints on US Letter at true size';

describe('paper marks', () => {
  it.each<[string, number | null, number | null, string]>([
    ['the same size', 4, 6, ''],
    ['turned the other way', 6, 4, ''],
    ['A4 as the presets round it (8.27 × 11.69 in)', 8.27, 11.69, ''],
    ['within a millimetre', 4.03, 6, ''],
    ['two millimetres off', 4.08, 6, NOT_OFFERED],
    ['a size the printer does not list', 5, 7, NOT_OFFERED],
    ['a square the printer does not list', 2, 2, NOT_OFFERED],
    ['a preset without a length', 4, null, ''],
  ])('%s', (_, width, length, mark) => {
    expect(paperMark({ name: 'x', width, length }, PDF_QUEUE)).toBe(mark);
  });

  it('marks nothing when the printer does not say what it takes', () => {
    for (const reply of [{ papers: [], defaultPaper: 'A4', color: null }, null, 'A4', { papers: 'A4' }])
      expect(paperMarkForSize(5, 7, parseCapabilities(reply))).toBe('');
  });

  it('names the default by its name when the printer gives no label, and skips entries without a size', () => {
    const caps = parseCapabilities({
      papers: [
        { name: 'na_letter_8.5x11in', widthIn: 8.5, lengthIn: 11 },
        { name: 'broken', widthIn: 0, lengthIn: 4 },
        3,
      ],
      defaultPaper: 'na_letter_8.5x11in',
    });
    expect(caps.papers.map((p) => p.name)).toEqual(['na_letter_8.5x11in']);
    expect(paperMarkForSize(4, 6, caps)).toBe('not offered by this printer: prints on na_letter_8.5x11in at true size');
  });
});
