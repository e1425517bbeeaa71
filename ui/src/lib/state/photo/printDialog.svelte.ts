/**
 * The print dialog of the photo workspace: the sheet's settings being edited,
 * for a new preview tab or for the preview tab being edited. Every change is
 * remembered as the values last used.
 */
import { clock } from '../clock';
import {
  CUSTOM,
  defaultSettings,
  loadSettings,
  presetSize,
  settingsFromStored,
  snapshotSettings,
  type Orientation,
  type PrintSettings,
} from '../../photo/settings';
import { filterCopiesInput } from '../../photo/copies';
import type { CropRect } from '../../photo/crop';
import { PREVIEW_TITLE, previewTabId, type PreviewTab } from '../../photo/tabs';
import { presets } from '../presets.svelte';
import { settings } from '../settings.svelte';
import { clearPrintError, workspace } from './tabs.svelte';
import { cropFor, reloadChoices, rememberChoices, rememberSettings } from './crop.svelte';

type DialogSource = { path: string; width: number; height: number } | null;

type NumberField = 'paperWidth' | 'paperLength' | 'photoWidth' | 'photoLength' | 'marginCm' | 'borderIn';

class PrintDialogState {
  open = $state(false);
  photo = $state<string | null>(null);
  /** The photo's file and original size, when it has a file. */
  source = $state<DialogSource>(null);
  editedTab = $state<string | null>(null);
  draft = $state<PrintSettings>(defaultSettings([], []));
  /** Fill the cell with a crop of the photo (needs both photo sizes); false fits the whole photo. */
  fill = $state(true);
  cutGuides = $state(false);
  /** The crop frame the sheet starts from: the image tab's, or the edited preview's. */
  frame = $state<CropRect | null>(null);

  /** The part of the photo each copy shows, or null for the whole photo. */
  get crop(): CropRect | null {
    return cropFor(this.draft, this.fill, this.source, this.frame);
  }

  /** The choice applies only with both photo sizes and a photo of known size. */
  get canFill(): boolean {
    return cropFor(this.draft, true, this.source, null) !== null;
  }
}

export const printDialog = new PrintDialogState();

function currentDefaults(): PrintSettings {
  return defaultSettings(presets.paper, presets.photo);
}

function remember(): void {
  const values = snapshotSettings(printDialog.draft);
  settings.printSettings.write(values);
  rememberSettings(values);
}

function sourceOf(tab: { path?: string; width?: number; height?: number }): DialogSource {
  return tab.path && tab.width && tab.height ? { path: tab.path, width: tab.width, height: tab.height } : null;
}

interface DialogStart {
  source: DialogSource;
  editedTab: string | null;
  values: PrintSettings;
  frame: CropRect | null;
  fill: boolean;
  cutGuides: boolean;
}

function showDialog(dataUrl: string, start: DialogStart): void {
  printDialog.photo = dataUrl;
  printDialog.source = start.source;
  printDialog.editedTab = start.editedTab;
  printDialog.draft = start.values;
  printDialog.frame = start.frame ? { ...start.frame } : null;
  printDialog.fill = start.fill;
  printDialog.cutGuides = start.cutGuides;
  printDialog.open = true;
  remember();
  rememberChoices({ fill: start.fill, cutGuides: start.cutGuides });
}

/**
 * "Print" on an image tab: a new sheet, starting from the values last used.
 * The tab's file goes along, so the sheet is printed from the original.
 */
export function openPrintDialog(
  shown: string | { dataUrl: string; path?: string; width?: number; height?: number; crop?: CropRect },
): void {
  const defaults = currentDefaults();
  const from = typeof shown === 'string' ? { dataUrl: shown } : shown;
  const choices = reloadChoices();
  showDialog(from.dataUrl, {
    source: sourceOf(from),
    editedTab: null,
    values: settingsFromStored(settings.printSettings.read(), defaults),
    frame: 'crop' in from && from.crop ? from.crop : null,
    fill: choices.fill,
    cutGuides: choices.cutGuides,
  });
}

/** "EDIT PREVIEW": the dialog on that tab's own values, its crop and choices included. */
export function editPreview(tab: PreviewTab): void {
  clearPrintError(tab.id);
  const values = loadSettings($state.snapshot(tab.settings) as PrintSettings, currentDefaults());
  showDialog(tab.dataUrl, {
    source: sourceOf(tab),
    editedTab: tab.id,
    values,
    frame: tab.crop ?? null,
    fill: tab.fill ?? !!tab.crop,
    cutGuides: tab.cutGuides ?? false,
  });
}

/** "Fill the photo size (crop)" or "Fit the whole photo". */
export function setFill(fill: boolean): void {
  printDialog.fill = fill;
  rememberChoices({ fill });
}

export function setCutGuides(on: boolean): void {
  printDialog.cutGuides = on;
  rememberChoices({ cutGuides: on });
}

export function setCopies(n: number): void {
  printDialog.draft.copies = n;
  remember();
}

/** The free copies field: returns what the field shows after filtering. */
export function typeCopies(raw: string): string {
  const { shown, copies } = filterCopiesInput(raw);
  if (copies !== null) setCopies(copies);
  return shown;
}

export function setOrientation(o: Orientation): void {
  printDialog.draft.orientation = o;
  remember();
}

export function choosePaper(name: string): void {
  const size = presetSize(presets.paper, name);
  printDialog.draft.paperType = name;
  printDialog.draft.paperWidth = size.width;
  printDialog.draft.paperLength = size.length;
  remember();
}

export function choosePhoto(name: string): void {
  const size = presetSize(presets.photo, name);
  printDialog.draft.photoPreset = name;
  printDialog.draft.photoWidth = size.width;
  printDialog.draft.photoLength = size.length;
  remember();
}

/** A number field; an emptied field is an empty value. The chosen preset stays as it was. */
export function setDraftNumber(field: NumberField, value: number | null | undefined): void {
  printDialog.draft[field] = typeof value === 'number' && Number.isFinite(value) ? value : null;
  remember();
}

function closeDialog(): void {
  printDialog.open = false;
  printDialog.photo = null;
  printDialog.source = null;
  printDialog.editedTab = null;
  printDialog.frame = null;
}

export function confirmPrintDialog(): void {
  const dataUrl = printDialog.photo;
  const source = printDialog.source ? { ...printDialog.source } : {};
  const { paperWidth, paperLength } = printDialog.draft;
  if (!dataUrl || !paperWidth || !paperLength) return;
  const values = snapshotSettings(printDialog.draft);
  settings.printSettings.write(values);
  rememberSettings(values);
  const crop = printDialog.crop;
  const sheet = { fill: printDialog.fill, cutGuides: printDialog.cutGuides, crop: crop ? { ...crop } : null };
  const edited = printDialog.editedTab ? workspace.tabs.find((t) => t.id === printDialog.editedTab) : undefined;
  if (edited && edited.type === 'preview') {
    Object.assign(edited, { dataUrl, path: undefined, width: undefined, height: undefined }, source);
    edited.settings = values;
    Object.assign(edited, sheet);
    workspace.activeTab = edited.id;
  } else {
    const id = previewTabId(clock.now());
    workspace.tabs.push({ id, type: 'preview', title: PREVIEW_TITLE, dataUrl, ...source, settings: values, ...sheet });
    workspace.activeTab = id;
  }
  closeDialog();
}

export function cancelPrintDialog(): void {
  closeDialog();
}

export { CUSTOM };
