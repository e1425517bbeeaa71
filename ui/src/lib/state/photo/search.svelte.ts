/**
 * The photo search: the folder, the query and its results, the view mode and
 * page, and the images loaded so far. Opening a result makes an image tab.
 */
import { SvelteMap, SvelteSet } from 'svelte/reactivity';
import type { DialogOpenOptions, Thumbnail } from '../../host/commands';
import { invoke } from '../../host/invoke';
import { clampPage, pageCount, pageSize, visiblePage, type ViewMode } from '../../photo/paging';
import { viewMaxSide } from '../../photo/resolution';
import { findImageTab, imageTabId, SEARCH_TAB_ID, type ImageTab, type SearchResult } from '../../photo/tabs';
import { clock, type TimerId } from '../clock';
import { settings } from '../settings.svelte';
import { workspace } from './tabs.svelte';

class PhotoSearch {
  folder = $state<string | null>(null);
  query = $state('');
  results = $state.raw<SearchResult[]>([]);
  viewMode = $state<ViewMode>('table');
  /**
   * Grid thumbnails loaded so far, by full path: small versions made by the
   * host, with the original's size. Bounded (the oldest go first); emptied
   * when the folder changes.
   */
  readonly thumbnails = new SvelteMap<string, Thumbnail>();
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

/** Grid tiles: 120 px at twice the pixel density. */
export const GRID_THUMB_SIDE = 256;
/** Ten grid pages and a few more; an older page shown again is loaded again. */
export const THUMBNAIL_CACHE_SIZE = 300;
/** The image view's photo: at most the pane's width and this high. */
const IMAGE_VIEW_HEIGHT = 512;
/**
 * How long the image pane's width must hold before a larger version is asked
 * for: dragging a window's edge resizes it many times a second, and each
 * version costs the host a decode of the whole photo.
 */
export const VIEW_RESIZE_SETTLE_MS = 300;

// Loads under way, by path: a path is not asked for twice at the same time.
// Bookkeeping, never shown, so not reactive.
/* eslint-disable svelte/prefer-svelte-reactivity */
const thumbnailLoads = new Set<string>();
const openLoads = new Set<string>();
// Per image tab: the longer side its pane needs now, and the timer that asks
// for it once the pane has stopped changing.
const paneNeeds = new Map<string, number>();
const resizeTimers = new Map<string, TimerId>();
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
    invoke('read_image_thumbnail', { path, maxSide: GRID_THUMB_SIDE })
      .then((thumb) => {
        if (thumb && typeof thumb.dataUrl === 'string') rememberThumbnail(path, thumb);
        else photoSearch.failedThumbnails.add(path);
      })
      .catch(() => {
        // The placeholder stays; opening the result, or showing the page again, tries again.
        photoSearch.failedThumbnails.add(path);
      })
      .finally(() => thumbnailLoads.delete(path));
  }
}

function rememberThumbnail(path: string, thumb: Thumbnail): void {
  const cache = photoSearch.thumbnails;
  cache.delete(path);
  cache.set(path, thumb);
  if (cache.size <= THUMBNAIL_CACHE_SIZE) return;
  // The map keeps insertion order: the first entries are the oldest. Tiles of
  // the page shown stay, whatever their age.
  const shown = new Set(photoSearch.visibleResults.map((r) => r.path));
  for (const old of [...cache.keys()]) {
    if (cache.size <= THUMBNAIL_CACHE_SIZE) break;
    if (!shown.has(old)) cache.delete(old);
  }
}

function devicePixelRatio(): number {
  return typeof window === 'undefined' ? 1 : window.devicePixelRatio;
}

/**
 * The longer side of the version that fills the image pane on this screen,
 * before the pane exists: the window's width stands for the pane's.
 */
function imageViewSide(photo?: { width: number; height: number }): number {
  const width = typeof window === 'undefined' ? 0 : window.innerWidth;
  return viewMaxSide(width, IMAGE_VIEW_HEIGHT, devicePixelRatio(), photo);
}

/** True when a version asked for `side` would show more of the photo than the tab has. */
function wantsLarger(tab: ImageTab, side: number): boolean {
  // The host never enlarges: once the version is the whole original, there is nothing more to get.
  return side > tab.side && tab.side < Math.max(tab.width, tab.height);
}

/**
 * The image pane is now `paneWidth` pixels wide. When that needs a larger
 * version than the tab shows, one is asked for after the width has held for
 * VIEW_RESIZE_SETTLE_MS; the current picture stays meanwhile. A smaller pane
 * asks for nothing: the version it has still fills it.
 */
export function imagePaneResized(tab: ImageTab, paneWidth: number): void {
  const side = viewMaxSide(paneWidth, IMAGE_VIEW_HEIGHT, devicePixelRatio(), tab);
  paneNeeds.set(tab.id, side);
  clock.clearTimeout(resizeTimers.get(tab.id));
  resizeTimers.delete(tab.id);
  if (!wantsLarger(tab, side)) return;
  resizeTimers.set(
    tab.id,
    clock.setTimeout(() => {
      resizeTimers.delete(tab.id);
      void enlargeImageView(tab.path);
    }, VIEW_RESIZE_SETTLE_MS),
  );
}

/** Asks for the version the tab's pane needs, unless a load for the photo is already under way. */
async function enlargeImageView(path: string): Promise<void> {
  const tab = findImageTab(workspace.tabs, path);
  if (!tab || openLoads.has(path)) return;
  const side = paneNeeds.get(tab.id) ?? 0;
  if (!wantsLarger(tab, side)) return;
  openLoads.add(path);
  let shown: Thumbnail;
  try {
    shown = await invoke('read_image_thumbnail', { path, maxSide: side });
  } catch {
    // The smaller version stays; the next change of the pane's size tries again.
    return;
  } finally {
    openLoads.delete(path);
  }
  showVersion(path, shown, side);
}

/**
 * Puts a newly arrived version into the photo's tab, if it is still open and
 * the version is larger than what it shows, then checks whether the pane grew
 * further while the version was on its way.
 */
function showVersion(path: string, shown: Thumbnail, side: number): void {
  const tab = findImageTab(workspace.tabs, path);
  if (!tab) return;
  if (side > tab.side) {
    tab.dataUrl = shown.dataUrl;
    tab.side = side;
    tab.width = shown.width;
    tab.height = shown.height;
  }
  if (wantsLarger(tab, paneNeeds.get(tab.id) ?? 0)) void enlargeImageView(path);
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

/**
 * Opens a result in an image tab with a version made for the pane's size. A
 * photo already in the grid opens at once on its thumbnail, which the larger
 * version then replaces; otherwise the tab opens when the version arrives.
 */
export async function openResult(result: SearchResult): Promise<void> {
  const open = findImageTab(workspace.tabs, result.path);
  if (open) {
    workspace.activeTab = open.id;
    return;
  }
  if (openLoads.has(result.path)) return;
  const id = imageTabId(result.path);
  const thumb = photoSearch.thumbnails.get(result.path);
  if (thumb) {
    workspace.tabs.push({ id, type: 'image', title: result.name, path: result.path, side: GRID_THUMB_SIDE, ...thumb });
    workspace.activeTab = id;
  }
  openLoads.add(result.path);
  const side = imageViewSide(thumb);
  let shown: Thumbnail;
  try {
    shown = await invoke('read_image_thumbnail', { path: result.path, maxSide: side });
  } catch {
    return;
  } finally {
    openLoads.delete(result.path);
  }
  if (findImageTab(workspace.tabs, result.path)) {
    // Opened on the thumbnail, or by another click meanwhile.
    if (!thumb) workspace.activeTab = id;
    showVersion(result.path, shown, side);
    return;
  }
  workspace.tabs.push({ id, type: 'image', title: result.name, path: result.path, side, ...shown });
  workspace.activeTab = id;
}
