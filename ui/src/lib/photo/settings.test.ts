import { describe, expect, it } from 'vitest';
import {
  defaultSettings,
  presetSize,
  serializeSettings,
  settingsFromStored,
  type Preset,
  type PrintSettings,
} from './settings';

import { KEYS, settings } from '../state/settings.svelte';

// Goes through the page's store, as the dialog does when it opens.
function parseStoredSettings(text: string | null, d: PrintSettings): PrintSettings {
  if (text === null) localStorage.removeItem(KEYS.printSettings);
  else localStorage.setItem(KEYS.printSettings, text);
  return settingsFromStored(settings.printSettings.read(), d);
}

const paper: Preset[] = [
  { name: 'Passport Photo', width: 2, length: 2 },
  { name: '4R (KG)', width: 4, length: 6 },
  { name: '4R (KG)', width: 9, length: 9 },
  { name: 'A4', width: 8.27, length: 11.69 },
];
const photo: Preset[] = [{ name: 'Passport', width: 3.5, length: 4.5 }];
const defaults = defaultSettings(paper, photo);

describe('default settings', () => {
  it('start from the first presets', () => {
    expect(defaults).toEqual({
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
  });

  it('fall back to Custom without presets', () => {
    expect(defaultSettings([], [])).toMatchObject({
      paperType: 'Custom',
      paperWidth: 6,
      paperLength: 4,
      photoPreset: 'Custom',
      photoWidth: null,
      photoLength: null,
    });
  });

  it('fill a first paper preset without sizes with 6 × 4', () => {
    expect(defaultSettings([{ name: 'Blank', width: null, length: null }], photo)).toMatchObject({
      paperType: 'Blank',
      paperWidth: 6,
      paperLength: 4,
    });
  });
});

describe('loading remembered settings', () => {
  const stored = {
    copies: 2,
    orientation: 'landscape',
    paperType: 'A4',
    paperWidth: 8.27,
    paperLength: 11.69,
    photoPreset: 'Custom',
    photoWidth: null,
    photoLength: 3,
    marginCm: null,
  };

  it('takes every member and gives a missing border 0.5', () => {
    expect(parseStoredSettings(JSON.stringify(stored), defaults)).toEqual({ ...stored, borderIn: 0.5 });
  });

  it.each([
    ['null border', null, 0.5],
    ['zero border kept', 0, 0],
    ['negative border kept as typed', -1, -1],
    ['fraction kept', 0.25, 0.25],
  ])('%s', (_name, borderIn, expected) => {
    expect(parseStoredSettings(JSON.stringify({ ...stored, borderIn }), defaults).borderIn).toBe(expected);
  });

  it.each([
    ['absent', null],
    ['not JSON', '{copies: 2'],
    ['JSON null', 'null'],
    ['a number', '7'],
    ['an array', '[1,2]'],
  ])('%s gives the defaults', (_name, text) => {
    expect(parseStoredSettings(text, defaults)).toEqual(defaults);
  });

  it('keeps defaults for members a truncated record lacks', () => {
    expect(parseStoredSettings('{"copies": 8}', defaults)).toEqual({ ...defaults, copies: 8 });
  });

  it('writes the members in their fixed order with empty fields as null', () => {
    // Members arrive in another order, as after editing a loaded record.
    const { copies, ...rest } = stored;
    const shuffled = { borderIn: null, ...rest, copies } as never;
    expect(serializeSettings(shuffled)).toBe(
      '{"copies":2,"orientation":"landscape","paperType":"A4","paperWidth":8.27,"paperLength":11.69,' +
        '"photoPreset":"Custom","photoWidth":null,"photoLength":3,"marginCm":null,"borderIn":null}',
    );
  });
});

describe('presets', () => {
  it('look up the first preset of a name; Custom empties the size', () => {
    expect(presetSize(paper, '4R (KG)')).toEqual({ width: 4, length: 6 });
    expect(presetSize(paper, 'Custom')).toEqual({ width: null, length: null });
  });
});
