// The photo workspace's own tab list: one search tab first, then image and
// preview tabs in the order they were opened.
import type { CropRect } from './crop';
import type { PrintSettings } from './settings';

export const SEARCH_TAB_ID = 'search';
export const PREVIEW_TITLE = 'Print Preview';

export interface SearchTab {
  id: typeof SEARCH_TAB_ID;
  type: 'search';
  title: string;
}

export interface ImageTab {
  id: string;
  type: 'image';
  title: string;
  path: string;
  /** A version made for the pane's size, not the whole photo. */
  dataUrl: string;
  /** The longer side that version was asked for (it is smaller when the original is). */
  side: number;
  /** The original's upright size in pixels. */
  width: number;
  height: number;
  /** Where the operator put the crop frame; none until it is first moved (the largest centred frame). */
  crop?: CropRect;
}

export interface PreviewTab {
  id: string;
  type: 'preview';
  title: string;
  dataUrl: string;
  /** The photo's file, which the sheet is printed from; none for a sheet of a data URL only. */
  path?: string;
  /** The original's upright size in pixels, when known. */
  width?: number;
  height?: number;
  settings: PrintSettings;
  /** Fill chosen: each cell shows `crop`, the part of the photo cut out (null: the whole photo, fitted). */
  fill?: boolean;
  crop?: CropRect | null;
  cutGuides?: boolean;
}

export type WorkspaceTab = SearchTab | ImageTab | PreviewTab;

export type { SearchResult } from '../host/commands';

export function initialTabs(): WorkspaceTab[] {
  return [{ id: SEARCH_TAB_ID, type: 'search', title: 'Search' }];
}

/** One tab per image: the id is derived from the path. */
export function imageTabId(path: string): string {
  return `image-${path}`;
}

export function previewTabId(nowMs: number): string {
  return `preview-${nowMs}`;
}

export function findImageTab(tabs: readonly WorkspaceTab[], path: string): ImageTab | undefined {
  return tabs.find((t): t is ImageTab => t.type === 'image' && t.path === path);
}

/**
 * Removes a tab. When it was the active one, the tab just before it becomes
 * active (the search tab at the latest). The search tab itself never closes.
 */
export function closeTab(
  tabs: readonly WorkspaceTab[],
  activeId: string,
  id: string,
): { tabs: WorkspaceTab[]; activeId: string } {
  const index = tabs.findIndex((t) => t.id === id);
  if (index < 0 || tabs[index].type === 'search') return { tabs: [...tabs], activeId };
  const rest = tabs.filter((_, i) => i !== index);
  if (activeId !== id) return { tabs: rest, activeId };
  const before = rest[index - 1] ?? rest[0];
  return { tabs: rest, activeId: before ? before.id : SEARCH_TAB_ID };
}

/** Placeholder of the search field: the folder's last path component. */
export function searchPlaceholder(folder: string | null | undefined): string {
  if (!folder) return 'Select a folder first';
  const cut = Math.max(folder.lastIndexOf('\\'), folder.lastIndexOf('/'));
  return `Search Photos in ${folder.slice(cut + 1)}`;
}
