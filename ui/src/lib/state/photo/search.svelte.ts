/**
 * The photo search: the folder, the query and its results, the view mode and
 * page, and the images loaded so far. Opening a result makes an image tab.
 */
import { SvelteMap, SvelteSet } from 'svelte/reactivity';
import type { DialogOpenOptions } from '../../host/commands';
import { invoke } from '../../host/invoke';
import { clampPage, pageCount, pageSize, visiblePage, type ViewMode } from '../../photo/paging';
import { findImageTab, imageTabId, SEARCH_TAB_ID, type SearchResult } from '../../photo/tabs';
import { settings } from '../settings.svelte';
import { workspace } from './tabs.svelte';

class PhotoSearch {
  folder = $state<string | null>(null);
  query = $state('');
  results = $state.raw<SearchResult[]>([]);
  viewMode = $state<ViewMode>('table');
  /** Images loaded so far, by full path; emptied only when the folder changes. */
  readonly thumbnails = new SvelteMap<string, string>();
  /** Paths whose last load failed: their tiles keep the placeholder, but are no longer waited for. */
  readonly failedThumbnails = new SvelteSet<string>();
  searching = $state(false);
  page = $state(1);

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
    return (
      this.viewMode === 'grid' &&
      this.visibleResults.some((r) => !this.thumbnails.has(r.path) && !this.failedThumbnails.has(r.path))
    );
  }

  /** The workspace's tab bar shows once there is something besides the search tab to switch to. */
  get tabBarShown(): boolean {
    return this.resultsShown || workspace.tabs.length > 1;
  }

  get canSearch(): boolean {
    return !!this.folder && !this.searching && this.query.trim() !== '';
  }

  get canClear(): boolean {
    return !this.searching && (this.query !== '' || this.results.length > 0);
  }
}

export const photoSearch = new PhotoSearch();

// Loads under way, by path: a path is not asked for twice at the same time.
// Bookkeeping, never shown, so not reactive.
/* eslint-disable svelte/prefer-svelte-reactivity */
const thumbnailLoads = new Set<string>();
const openLoads = new Set<string>();
/* eslint-enable svelte/prefer-svelte-reactivity */

/** Start-up: the stored folder and view mode, taken without writing them back. */
export function restorePhotoSettings(): void {
  const folder = settings.selectedFolder.read();
  if (folder) photoSearch.folder = folder;
  photoSearch.viewMode = settings.viewMode.read() ?? 'table';
}

/** A new photo folder (from "Browse"): results and thumbnails belong to the old one. */
export function changePhotoFolder(folder: string | null): void {
  photoSearch.folder = folder || null;
  photoSearch.results = [];
  photoSearch.thumbnails.clear();
  photoSearch.failedThumbnails.clear();
  photoSearch.page = clampPage(photoSearch.page, photoSearch.pageCount);
  settings.selectedFolder.save(photoSearch.folder);
}

/* ------------------------------------------------------------------ search */

export async function search(): Promise<void> {
  if (!photoSearch.canSearch) return;
  const folder = photoSearch.folder!;
  photoSearch.searching = true;
  workspace.activeTab = SEARCH_TAB_ID;
  try {
    const found = await invoke('search_images', { folder, query: photoSearch.query });
    photoSearch.results = Array.isArray(found) ? found : [];
    photoSearch.page = 1;
  } catch {
    // A failed search keeps the previous results and shows nothing.
  } finally {
    photoSearch.searching = false;
  }
}

export function clearSearch(): void {
  photoSearch.query = '';
  photoSearch.results = [];
  photoSearch.page = 1;
}

export function setViewMode(mode: ViewMode): void {
  photoSearch.viewMode = mode;
  photoSearch.page = 1;
  settings.viewMode.save(mode);
}

export function previousPage(): void {
  if (photoSearch.page > 1) photoSearch.page -= 1;
}

export function nextPage(): void {
  if (photoSearch.page < photoSearch.pageCount) photoSearch.page += 1;
}

/** Grid view: loads every image of the visible page that is neither cached nor on its way. */
export function loadVisibleThumbnails(): void {
  if (photoSearch.viewMode !== 'grid') return;
  for (const { path } of photoSearch.visibleResults) {
    if (photoSearch.thumbnails.has(path) || thumbnailLoads.has(path)) continue;
    thumbnailLoads.add(path);
    photoSearch.failedThumbnails.delete(path);
    invoke('read_image_as_data_url', { path })
      .then((dataUrl) => {
        if (typeof dataUrl === 'string') photoSearch.thumbnails.set(path, dataUrl);
        else photoSearch.failedThumbnails.add(path);
      })
      .catch(() => {
        // The placeholder stays; opening the result, or showing the page again, tries again.
        photoSearch.failedThumbnails.add(path);
      })
      .finally(() => thumbnailLoads.delete(path));
  }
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

export async function openResult(result: SearchResult): Promise<void> {
  const open = findImageTab(workspace.tabs, result.path);
  if (open) {
    workspace.activeTab = open.id;
    return;
  }
  if (openLoads.has(result.path)) return;
  let dataUrl = photoSearch.thumbnails.get(result.path);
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
  const meanwhile = findImageTab(workspace.tabs, result.path);
  if (meanwhile) {
    workspace.activeTab = meanwhile.id;
    return;
  }
  const id = imageTabId(result.path);
  workspace.tabs.push({ id, type: 'image', title: result.name, path: result.path, dataUrl });
  workspace.activeTab = id;
}
