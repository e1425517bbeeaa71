/** Paper presets are in inches, photo presets in centimetres. */
export interface Preset {
  name: string;
  width: number | null;
  length: number | null;
}

export type PresetKind = 'paper' | 'photo';

const DEFAULT_PAPER: readonly Preset[] = [
  { name: 'Passport Photo', width: 2, length: 2 },
  { name: '3R (L Size)', width: 3.5, length: 5 },
  { name: '4R (KG)', width: 4, length: 6 },
  { name: '5R (2L)', width: 5, length: 7 },
  { name: '6R', width: 6, length: 8 },
  { name: '8R', width: 8, length: 10 },
  { name: '10R', width: 10, length: 12 },
  { name: 'A6', width: 4.13, length: 5.83 },
  { name: 'A5', width: 5.83, length: 8.27 },
  { name: 'A4', width: 8.27, length: 11.69 },
];

const DEFAULT_PHOTO: readonly Preset[] = [{ name: 'Passport', width: 3.5, length: 4.5 }];

/** A fresh copy each time, so editing a list never changes the defaults. */
export function defaultPresets(kind: PresetKind): Preset[] {
  return (kind === 'paper' ? DEFAULT_PAPER : DEFAULT_PHOTO).map((p) => ({ ...p }));
}

export function newPresetRow(kind: PresetKind): Preset {
  return kind === 'paper' ? { name: 'New Paper', width: 6, length: 4 } : { name: 'New Size', width: 3.5, length: 4.5 };
}

/** Shortest decimal form (2, 3.5, 4.13); an empty size is written as nothing. */
export function sizeText(n: number | null | undefined): string {
  return typeof n === 'number' && Number.isFinite(n) ? String(n) : '';
}

export function paperPresetLabel(p: Preset): string {
  return `${p.name} (${sizeText(p.width)}" x ${sizeText(p.length)}")`;
}

export function photoPresetLabel(p: Preset): string {
  return `${p.name} (${sizeText(p.width)}cm x ${sizeText(p.length)}cm)`;
}

export function presetLabel(kind: PresetKind, p: Preset): string {
  return kind === 'paper' ? paperPresetLabel(p) : photoPresetLabel(p);
}

/** The first preset with that name, as every lookup by name takes it. */
export function findPreset(list: readonly Preset[], name: string): Preset | undefined {
  return list.find((p) => p.name === name);
}

function sizeOf(v: unknown): number | null {
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

/**
 * Reads a stored list. Anything that is not a JSON array gives null (the caller
 * keeps its defaults); entries are taken leniently, a missing size as none.
 */
export function parsePresetList(text: string): Preset[] | null {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (!Array.isArray(data)) return null;
  return data.map((e) => {
    const o = e && typeof e === 'object' ? (e as Record<string, unknown>) : {};
    return {
      name: typeof o.name === 'string' ? o.name : o.name == null ? '' : String(o.name),
      width: sizeOf(o.width),
      length: sizeOf(o.length),
    };
  });
}

/** The stored form: members in the order name, width, length; an empty size as null. */
export function serializePresetList(list: readonly Preset[]): string {
  return JSON.stringify(list.map((p) => ({ name: p.name, width: sizeOf(p.width), length: sizeOf(p.length) })));
}
