/**
 * The two preset lists (paper sizes and photo sizes) and their editing in the
 * Settings tab. Every change of a list is stored at once.
 */
import { defaultPresets, newPresetRow, type Preset, type PresetKind } from './presets';
import { settings } from './settings.svelte';

class Presets {
  paper = $state<Preset[]>(defaultPresets('paper'));
  photo = $state<Preset[]>(defaultPresets('photo'));
  /** The preset list shown in the Settings tab; forgotten at restart. */
  tab = $state<PresetKind>('paper');
}

export const presets = new Presets();

/**
 * Start-up: each list on its own. A stored list that cannot be read falls back
 * to its own defaults only; a damaged paper list no longer costs the photo
 * presets the operator set up.
 */
export function restorePresets(): void {
  const paper = settings.paperPresets.read();
  if (paper.status === 'ok') presets.paper = paper.list;
  const photo = settings.photoPresets.read();
  if (photo.status === 'ok') presets.photo = photo.list;
}

export function presetList(kind: PresetKind): Preset[] {
  return kind === 'paper' ? presets.paper : presets.photo;
}

function store(kind: PresetKind): void {
  if (kind === 'paper') settings.paperPresets.save(presets.paper);
  else settings.photoPresets.save(presets.photo);
}

export function addPreset(kind: PresetKind): void {
  presetList(kind).push(newPresetRow(kind));
  store(kind);
}

export function removePreset(kind: PresetKind, index: number): void {
  const list = presetList(kind);
  if (index < 0 || index >= list.length) return;
  list.splice(index, 1);
  store(kind);
}

/** The name exactly as typed, without trimming. */
export function renamePreset(kind: PresetKind, index: number, name: string): void {
  const p = presetList(kind)[index];
  if (!p) return;
  p.name = name;
  store(kind);
}

/**
 * A size field's text: empty means no size; otherwise the number as typed,
 * without rounding or clamping. Text that is no number (a lone "-" while
 * typing) leaves the size as it was.
 */
export function parseSizeField(text: string): number | null | undefined {
  const t = text.trim();
  if (t === '') return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : undefined;
}

export function setPresetSize(kind: PresetKind, index: number, field: 'width' | 'length', text: string): void {
  const p = presetList(kind)[index];
  if (!p) return;
  const v = parseSizeField(text);
  if (v === undefined) return;
  p[field] = v;
  store(kind);
}

export function showPresetTab(kind: PresetKind): void {
  presets.tab = kind;
}
