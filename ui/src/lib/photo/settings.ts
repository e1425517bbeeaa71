// The print settings object: the sheet set-up of the print dialog, remembered
// under `lumora.printSettings` and carried by every preview tab.
import { findPreset, type Preset } from '../state/presets';

export type Orientation = 'portrait' | 'landscape';

export interface PrintSettings {
  copies: number;
  orientation: Orientation;
  paperType: string;
  paperWidth: number | null;
  paperLength: number | null;
  photoPreset: string;
  photoWidth: number | null;
  photoLength: number | null;
  marginCm: number | null;
  borderIn: number | null;
}

export type { Preset };

export const CUSTOM = 'Custom';
export const DEFAULT_BORDER_IN = 0.5;
export const MAX_COPIES = 20;

/** Member order matters: this is the order the object is written in. */
export const SETTINGS_KEYS = [
  'copies',
  'orientation',
  'paperType',
  'paperWidth',
  'paperLength',
  'photoPreset',
  'photoWidth',
  'photoLength',
  'marginCm',
  'borderIn',
] as const satisfies readonly (keyof PrintSettings)[];

export function defaultSettings(paperPresets: readonly Preset[], photoPresets: readonly Preset[]): PrintSettings {
  const paper = paperPresets[0];
  const photo = photoPresets[0];
  return {
    copies: 5,
    orientation: 'portrait',
    paperType: paper ? paper.name : CUSTOM,
    paperWidth: paper ? (paper.width ?? 6) : 6,
    paperLength: paper ? (paper.length ?? 4) : 4,
    photoPreset: photo ? photo.name : CUSTOM,
    photoWidth: photo ? photo.width : null,
    photoLength: photo ? photo.length : null,
    marginCm: 1,
    borderIn: DEFAULT_BORDER_IN,
  };
}

/**
 * Takes a settings record as stored or as kept in a tab. Members are taken as
 * they stand; a missing or null border means the default border. A member that
 * is missing altogether (a hand-edited or truncated store) falls back to the
 * default's value instead of leaking `undefined` into the dialog.
 */
export function loadSettings(source: Partial<PrintSettings>, defaults: PrintSettings): PrintSettings {
  const out = { ...defaults };
  for (const key of SETTINGS_KEYS) {
    if (source[key] !== undefined) (out as Record<string, unknown>)[key] = source[key];
  }
  out.borderIn = source.borderIn ?? DEFAULT_BORDER_IN;
  return out;
}

/**
 * Takes the remembered value as parsed from the store. Anything that is not a
 * JSON object (absent, malformed, `null`, a number, an array) counts as nothing
 * remembered.
 */
export function settingsFromStored(value: unknown, defaults: PrintSettings): PrintSettings {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return { ...defaults };
  return loadSettings(value as Partial<PrintSettings>, defaults);
}

/** A plain copy with the members in their fixed order. */
export function snapshotSettings(s: PrintSettings): PrintSettings {
  const out = {} as Record<string, unknown>;
  for (const key of SETTINGS_KEYS) out[key] = s[key];
  return out as unknown as PrintSettings;
}

export function serializeSettings(s: PrintSettings): string {
  return JSON.stringify(snapshotSettings(s));
}

/** The first preset of that name wins; "Custom" (or an unknown name) empties the size. */
export function presetSize(presets: readonly Preset[], name: string): { width: number | null; length: number | null } {
  if (name !== CUSTOM) {
    const found = findPreset(presets, name);
    if (found) return { width: found.width, length: found.length };
  }
  return { width: null, length: null };
}

/** Numbers in their shortest decimal form; an empty value is written as nothing. */
export function formatNumber(n: number | null | undefined): string {
  return n == null ? '' : String(n);
}
