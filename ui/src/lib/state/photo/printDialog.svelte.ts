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
import { PREVIEW_TITLE, previewTabId, type PreviewTab } from '../../photo/tabs';
import { presets } from '../presets.svelte';
import { settings } from '../settings.svelte';
import { clearPrintError, workspace } from './tabs.svelte';

type DialogSource = { path: string; width: number; height: number } | null;

type NumberField = 'paperWidth' | 'paperLength' | 'photoWidth' | 'photoLength' | 'marginCm' | 'borderIn';

class PrintDialogState {
  open = $state(false);
  photo = $state<string | null>(null);
  /** The photo's file and original size, when it has a file. */
  source = $state<DialogSource>(null);
  editedTab = $state<string | null>(null);
  draft = $state<PrintSettings>(defaultSettings([], []));
}

export const printDialog = new PrintDialogState();

function currentDefaults(): PrintSettings {
  return defaultSettings(presets.paper, presets.photo);
}

function remember(): void {
  settings.printSettings.write(snapshotSettings(printDialog.draft));
}

function sourceOf(tab: { path?: string; width?: number; height?: number }): DialogSource {
  return tab.path && tab.width && tab.height ? { path: tab.path, width: tab.width, height: tab.height } : null;
}

function showDialog(dataUrl: string, source: DialogSource, editedTab: string | null, values: PrintSettings): void {
  printDialog.photo = dataUrl;
  printDialog.source = source;
  printDialog.editedTab = editedTab;
  printDialog.draft = values;
  printDialog.open = true;
  remember();
}

/**
 * "Print" on an image tab: a new sheet, starting from the values last used.
 * The tab's file goes along, so the sheet is printed from the original.
 */
export function openPrintDialog(
  shown: string | { dataUrl: string; path?: string; width?: number; height?: number },
): void {
  const defaults = currentDefaults();
  const from = typeof shown === 'string' ? { dataUrl: shown } : shown;
  showDialog(from.dataUrl, sourceOf(from), null, settingsFromStored(settings.printSettings.read(), defaults));
}

/** "EDIT PREVIEW": the dialog on that tab's own values. */
export function editPreview(tab: PreviewTab): void {
  clearPrintError(tab.id);
  const values = loadSettings($state.snapshot(tab.settings) as PrintSettings, currentDefaults());
  showDialog(tab.dataUrl, sourceOf(tab), tab.id, values);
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
}

export function confirmPrintDialog(): void {
  const dataUrl = printDialog.photo;
  const source = printDialog.source ? { ...printDialog.source } : {};
  const { paperWidth, paperLength } = printDialog.draft;
  if (!dataUrl || !paperWidth || !paperLength) return;
  const values = snapshotSettings(printDialog.draft);
  settings.printSettings.write(values);
  const edited = printDialog.editedTab ? workspace.tabs.find((t) => t.id === printDialog.editedTab) : undefined;
  if (edited && edited.type === 'preview') {
    Object.assign(edited, { dataUrl, path: undefined, width: undefined, height: undefined }, source);
    edited.settings = values;
    workspace.activeTab = edited.id;
  } else {
    const id = previewTabId(clock.now());
    workspace.tabs.push({ id, type: 'preview', title: PREVIEW_TITLE, dataUrl, ...source, settings: values });
    workspace.activeTab = id;
  }
  closeDialog();
}

export function cancelPrintDialog(): void {
  closeDialog();
}

export { CUSTOM };
