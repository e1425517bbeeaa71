import { describe, expect, it } from 'vitest';
import { defaultPaperType, defaultPrinter, paperSizeFor, type PaperPreset } from './choices';

const p = (name: string, width: number | null = 1, length: number | null = 2): PaperPreset => ({
  name,
  width,
  length,
});

describe('defaultPrinter', () => {
  it.each([
    ['Office', ['Front', 'Office'], 'Office'],
    ['Gone', ['Front', 'Office'], 'Front'],
    [null, ['Front', 'Office'], 'Front'],
    ['', ['Front'], 'Front'],
    ['Office', [], ''],
    [null, [], ''],
  ])('stored %j among %j → %j', (stored, printers, chosen) => {
    expect(defaultPrinter(stored, printers)).toBe(chosen);
  });
});

describe('defaultPaperType', () => {
  it.each([
    ['6R', [p('4R (KG)'), p('6R'), p('A4')], '6R'],
    ['Deleted', [p('4R (KG)'), p('A4')], 'A4'],
    ['Deleted', [p('4R (KG)'), p('6R')], '4R (KG)'],
    [null, [p('4R (KG)'), p('A4')], 'A4'],
    [null, [], ''],
    ['A4', [], ''],
  ])('stored %j → %j', (stored, presets, chosen) => {
    expect(defaultPaperType(stored, presets)).toBe(chosen);
  });
});

describe('paperSizeFor', () => {
  it.each([
    ['A4', [p('A4', 8.27, 11.69)], { paperWidthIn: 8.27, paperLengthIn: 11.69 }],
    ['Odd', [p('Odd', null, 7)], { paperWidthIn: 4, paperLengthIn: 7 }],
    ['Odd', [p('Odd', 5, null)], { paperWidthIn: 5, paperLengthIn: 6 }],
    ['Zero', [p('Zero', 0, -1)], { paperWidthIn: 0, paperLengthIn: -1 }],
    ['', [], { paperWidthIn: 4, paperLengthIn: 6 }],
    ['Missing', [p('A4', 8.27, 11.69)], { paperWidthIn: 4, paperLengthIn: 6 }],
    // names need not be unique: the first one wins
    ['Dup', [p('Dup', 1, 1), p('Dup', 9, 9)], { paperWidthIn: 1, paperLengthIn: 1 }],
  ])('%j → %j', (name, presets, size) => {
    expect(paperSizeFor(name, presets)).toEqual(size);
  });
});
