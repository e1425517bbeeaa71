/**
 * Operations of the Settings tab: the photo folder chooser and the editing of
 * both preset lists. Every change of a list is stored at once.
 */
import { invoke } from '../host/invoke';
import type { DialogOpenOptions } from '../host/commands';
import { app } from './app.svelte';
import { changePhotoFolder } from './photo.svelte';
import { newPresetRow, type Preset, type PresetKind } from './presets';
import { settings } from './settings.svelte';

export function presetList(kind: PresetKind): Preset[] {
  return kind === 'paper' ? app.paperPresets : app.photoPresets;
}

function store(kind: PresetKind): void {
  if (kind === 'paper') settings.paperPresets.save(app.paperPresets);
  else settings.photoPresets.save(app.photoPresets);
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
  app.presetTab = kind;
}

const FOLDER_DIALOG: DialogOpenOptions = { directory: true, multiple: false };

/** "Browse": a chosen folder replaces the photo folder; cancelling changes nothing. */
export async function browseFolder(): Promise<void> {
  let chosen: unknown;
  try {
    chosen = await invoke('dialog_open', { options: FOLDER_DIALOG });
  } catch {
    return;
  }
  if (typeof chosen === 'string' && chosen !== '') changePhotoFolder(chosen);
}
