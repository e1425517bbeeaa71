/**
 * Page-level state of the photo workspace: the search and its results, the
 * workspace tabs, the thumbnail cache, the printer and colour choices shared by
 * every preview tab, and the print dialog. It lives for the whole run, so it
 * survives switching main tabs, locking and logging out.
 */
import { SvelteMap } from 'svelte/reactivity';
import { invoke } from '../host/invoke';
import { clock, type TimerId } from './clock';
import { settings } from './settings.svelte';
import { app } from './app.svelte';
import { clampPage, pageCount, pageSize, visiblePage, type ViewMode } from '../photo/paging';
import {
  closeTab,
  findImageTab,
  imageTabId,
  initialTabs,
  PREVIEW_TITLE,
  previewTabId,
  SEARCH_TAB_ID,
  type PreviewTab,
  type SearchResult,
  type WorkspaceTab,
} from '../photo/tabs';
import {
  CUSTOM,
  defaultSettings,
  loadSettings,
  presetSize,
  settingsFromStored,
  snapshotSettings,
  type Orientation,
  type PrintSettings,
} from '../photo/settings';
import { filterCopiesInput } from '../photo/copies';
import { printSheetArgs } from '../photo/sheet';

export type ColorMode = 'Color' | 'Greyscale';

/** How long a preview's print button stays in its sending state. */
export const SENDING_MS = 10_000;

type NumberField = 'paperWidth' | 'paperLength' | 'photoWidth' | 'photoLength' | 'marginCm' | 'borderIn';

class PhotoState {
  // ---- search ----
  folder = $state<string | null>(null);
  query = $state('');
  results = $state.raw<SearchResult[]>([]);
  viewMode = $state<ViewMode>('table');
  /** Images loaded so far, by full path; emptied only when the folder changes. */
  readonly thumbnails = new SvelteMap<string, string>();
  searching = $state(false);
  page = $state(1);

  // ---- workspace tabs ----
  tabs = $state<WorkspaceTab[]>(initialTabs());
  activeTab = $state<string>(SEARCH_TAB_ID);

  // ---- preview tabs (shared) ----
  colorMode = $state<ColorMode>('Color');
  sendingTab = $state<string | null>(null);

  // ---- print dialog ----
  dialogOpen = $state(false);
  dialogPhoto = $state<string | null>(null);
  editedTab = $state<string | null>(null);
  draft = $state<PrintSettings>(defaultSettings([], []));

  get pageSize(): number {
    return pageSize(this.viewMode);
  }

  get pageCount(): number {
    return pageCount(this.results.length, this.viewMode);
  }

  get visibleResults(): SearchResult[] {
    return visiblePage(this.results, this.page, this.viewMode);
  }

  get resultsShown(): boolean {
    return this.searching || this.results.length > 0;
  }

  get thumbnailsPending(): boolean {
    return this.viewMode === 'grid' && this.visibleResults.some((r) => !this.thumbnails.has(r.path));
  }

  get tabBarShown(): boolean {
    return this.resultsShown || this.tabs.length > 1;
  }

  get canSearch(): boolean {
    return !!this.folder && !this.searching && this.query.trim() !== '';
  }

  get canClear(): boolean {
    return !this.searching && (this.query !== '' || this.results.length > 0);
  }
}

export const photo = new PhotoState();

// Loads under way, by path: a path is not asked for twice at the same time.
const thumbnailLoads = new Set<string>();
const openLoads = new Set<string>();
let sendingTimer: TimerId | undefined;

/* ------------------------------------------------------------------ restore */

/** Start-up: the stored folder and view mode, taken without writing them back. */
export function restorePhotoSettings(): void {
  const folder = settings.selectedFolder.read();
  if (folder) photo.folder = folder;
  photo.viewMode = settings.viewMode.read() ?? 'table';
}

/** A new photo folder (from "Browse"): results and thumbnails belong to the old one. */
export function changePhotoFolder(folder: string | null): void {
  photo.folder = folder || null;
  photo.results = [];
  photo.thumbnails.clear();
  photo.page = clampPage(photo.page, photo.pageCount);
  settings.selectedFolder.save(photo.folder);
}

/* ------------------------------------------------------------------ search */

export async function search(): Promise<void> {
  if (!photo.canSearch) return;
  const folder = photo.folder!;
  photo.searching = true;
  photo.activeTab = SEARCH_TAB_ID;
  try {
    const found = await invoke('search_images', { folder, query: photo.query });
    photo.results = Array.isArray(found) ? found : [];
    photo.page = 1;
  } catch {
    // A failed search keeps the previous results and shows nothing.
  } finally {
    photo.searching = false;
  }
}

export function clearSearch(): void {
  photo.query = '';
  photo.results = [];
  photo.page = 1;
}

export function setViewMode(mode: ViewMode): void {
  photo.viewMode = mode;
  photo.page = 1;
  settings.viewMode.save(mode);
}

export function previousPage(): void {
  if (photo.page > 1) photo.page -= 1;
}

export function nextPage(): void {
  if (photo.page < photo.pageCount) photo.page += 1;
}

/** Grid view: loads every image of the visible page that is neither cached nor on its way. */
export function loadVisibleThumbnails(): void {
  if (photo.viewMode !== 'grid') return;
  for (const { path } of photo.visibleResults) {
    if (photo.thumbnails.has(path) || thumbnailLoads.has(path)) continue;
    thumbnailLoads.add(path);
    invoke('read_image_as_data_url', { path })
      .then((dataUrl) => {
        if (typeof dataUrl === 'string') photo.thumbnails.set(path, dataUrl);
      })
      .catch(() => {
        // The placeholder stays; opening the result tries again.
      })
      .finally(() => thumbnailLoads.delete(path));
  }
}

/* ------------------------------------------------------------------ tabs */

export async function openResult(result: SearchResult): Promise<void> {
  const open = findImageTab(photo.tabs, result.path);
  if (open) {
    photo.activeTab = open.id;
    return;
  }
  if (openLoads.has(result.path)) return;
  let dataUrl = photo.thumbnails.get(result.path);
  if (dataUrl === undefined) {
    openLoads.add(result.path);
    try {
      dataUrl = await invoke('read_image_as_data_url', { path: result.path });
    } catch {
      return;
    } finally {
      openLoads.delete(result.path);
    }
  }
  // The same image may have been opened while this one loaded.
  const meanwhile = findImageTab(photo.tabs, result.path);
  if (meanwhile) {
    photo.activeTab = meanwhile.id;
    return;
  }
  const id = imageTabId(result.path);
  photo.tabs.push({ id, type: 'image', title: result.name, path: result.path, dataUrl });
  photo.activeTab = id;
}

export function activateTab(id: string): void {
  photo.activeTab = id;
}

export function closeWorkspaceTab(id: string): void {
  const next = closeTab(photo.tabs, photo.activeTab, id);
  photo.tabs = next.tabs;
  photo.activeTab = next.activeId;
  if (photo.sendingTab === id) photo.sendingTab = null;
}

/* ------------------------------------------------------------------ preview */

export function setChosenPrinter(name: string): void {
  app.chosenPrinter = name;
}

export function setColorMode(mode: ColorMode): void {
  photo.colorMode = mode;
}

/**
 * Sends the sheet and marks the tab as sending for ten seconds, whatever the
 * outcome: the operator must not send the same sheet twice by impatience.
 */
export function printPreview(tab: PreviewTab): void {
  const printer = app.chosenPrinter;
  if (!printer) return;
  const id = tab.id;
  photo.sendingTab = id;
  sendingTimer = clock.setTimeout(() => {
    if (photo.sendingTab === id) photo.sendingTab = null;
  }, SENDING_MS);
  const args = printSheetArgs(tab.dataUrl, $state.snapshot(tab.settings) as PrintSettings, printer, photo.colorMode);
  invoke('print_sheet', args).catch((e: unknown) => {
    console.error('print_sheet failed:', e);
  });
}

/** For tests: forget the pending sending timer. */
export function stopSendingTimer(): void {
  clock.clearTimeout(sendingTimer);
  sendingTimer = undefined;
  photo.sendingTab = null;
}

/* ------------------------------------------------------------------ print dialog */

function currentDefaults(): PrintSettings {
  return defaultSettings(app.paperPresets, app.photoPresets);
}

function remember(): void {
  settings.printSettings.write(snapshotSettings(photo.draft));
}

function showDialog(dataUrl: string, editedTab: string | null, values: PrintSettings): void {
  photo.dialogPhoto = dataUrl;
  photo.editedTab = editedTab;
  photo.draft = values;
  photo.dialogOpen = true;
  remember();
}

/** "Print" on an image tab: a new sheet, starting from the values last used. */
export function openPrintDialog(dataUrl: string): void {
  const defaults = currentDefaults();
  showDialog(dataUrl, null, settingsFromStored(settings.printSettings.read(), defaults));
}

/** "EDIT PREVIEW": the dialog on that tab's own values. */
export function editPreview(tab: PreviewTab): void {
  const values = loadSettings($state.snapshot(tab.settings) as PrintSettings, currentDefaults());
  showDialog(tab.dataUrl, tab.id, values);
}

export function setCopies(n: number): void {
  photo.draft.copies = n;
  remember();
}

/** The free copies field: returns what the field shows after filtering. */
export function typeCopies(raw: string): string {
  const { shown, copies } = filterCopiesInput(raw);
  if (copies !== null) setCopies(copies);
  return shown;
}

export function setOrientation(o: Orientation): void {
  photo.draft.orientation = o;
  remember();
}

export function choosePaper(name: string): void {
  const size = presetSize(app.paperPresets, name);
  photo.draft.paperType = name;
  photo.draft.paperWidth = size.width;
  photo.draft.paperLength = size.length;
  remember();
}

export function choosePhoto(name: string): void {
  const size = presetSize(app.photoPresets, name);
  photo.draft.photoPreset = name;
  photo.draft.photoWidth = size.width;
  photo.draft.photoLength = size.length;
  remember();
}

/** A number field; an emptied field is an empty value. The chosen preset stays as it was. */
export function setDraftNumber(field: NumberField, value: number | null | undefined): void {
  photo.draft[field] = typeof value === 'number' && Number.isFinite(value) ? value : null;
  remember();
}

function closeDialog(): void {
  photo.dialogOpen = false;
  photo.dialogPhoto = null;
  photo.editedTab = null;
}

export function confirmPrintDialog(): void {
  const dataUrl = photo.dialogPhoto;
  const { paperWidth, paperLength } = photo.draft;
  if (!dataUrl || !paperWidth || !paperLength) return;
  const values = snapshotSettings(photo.draft);
  settings.printSettings.write(values);
  const edited = photo.editedTab ? photo.tabs.find((t) => t.id === photo.editedTab) : undefined;
  if (edited && edited.type === 'preview') {
    edited.dataUrl = dataUrl;
    edited.settings = values;
    photo.activeTab = edited.id;
  } else {
    const id = previewTabId(clock.now());
    photo.tabs.push({ id, type: 'preview', title: PREVIEW_TITLE, dataUrl, settings: values });
    photo.activeTab = id;
  }
  closeDialog();
}

export function cancelPrintDialog(): void {
  closeDialog();
}

export { CUSTOM };
