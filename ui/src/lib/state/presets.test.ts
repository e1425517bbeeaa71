import { describe, expect, it } from 'vitest';
import {
  defaultPresets,
  findPreset,
  paperPresetLabel,
  parsePresetList,
  photoPresetLabel,
  serializePresetList,
} from './presets';

describe('preset labels', () => {
  it.each([
    [{ name: 'A4', width: 8.27, length: 11.69 }, 'A4 (8.27" x 11.69")'],
    [{ name: 'Passport Photo', width: 2, length: 2 }, 'Passport Photo (2" x 2")'],
    [{ name: 'A4', width: null, length: 11.69 }, 'A4 (" x 11.69")'],
    [{ name: '', width: null, length: null }, ' (" x ")'],
  ])('paper %j', (p, label) => {
    expect(paperPresetLabel(p)).toBe(label);
  });

  it.each([
    [{ name: 'Passport', width: 3.5, length: 4.5 }, 'Passport (3.5cm x 4.5cm)'],
    [{ name: 'Odd', width: 0.1 + 0.2, length: null }, 'Odd (0.30000000000000004cm x cm)'],
  ])('photo %j', (p, label) => {
    expect(photoPresetLabel(p)).toBe(label);
  });
});

describe('defaults', () => {
  it('are ten paper presets and one photo preset, fresh copies each time', () => {
    const paper = defaultPresets('paper');
    expect(paper.map((p) => p.name)).toEqual([
      'Passport Photo',
      '3R (L Size)',
      '4R (KG)',
      '5R (2L)',
      '6R',
      '8R',
      '10R',
      'A6',
      'A5',
      'A4',
    ]);
    expect(defaultPresets('photo')).toEqual([{ name: 'Passport', width: 3.5, length: 4.5 }]);
    paper[0].name = 'changed';
    expect(defaultPresets('paper')[0].name).toBe('Passport Photo');
  });

  it('looks up the first preset of a repeated name', () => {
    const list = [
      { name: 'X', width: 1, length: 1 },
      { name: 'X', width: 2, length: 2 },
    ];
    expect(findPreset(list, 'X')).toBe(list[0]);
  });
});

describe('stored lists', () => {
  it('round-trip with an empty size as null', () => {
    const list = [{ name: 'A', width: null, length: 4.13 }];
    const text = serializePresetList(list);
    expect(text).toBe('[{"name":"A","width":null,"length":4.13}]');
    expect(parsePresetList(text)).toEqual(list);
  });

  it.each(['not json', '{"name":"A"}', '"text"', '42', 'null', ''])('%j is not a list', (text) => {
    expect(parsePresetList(text)).toBeNull();
  });

  it('an empty array is an empty list', () => {
    expect(parsePresetList('[]')).toEqual([]);
  });
});
