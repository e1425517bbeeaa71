export type ViewMode = 'table' | 'grid';

export function pageSize(mode: ViewMode): number {
  return mode === 'grid' ? 25 : 50;
}

export function pageCount(resultCount: number, mode: ViewMode): number {
  return Math.max(1, Math.ceil(resultCount / pageSize(mode)));
}

/** The page never runs past the last one. */
export function clampPage(page: number, count: number): number {
  return Math.min(page, count);
}

export function visiblePage<T>(results: readonly T[], page: number, mode: ViewMode): T[] {
  const size = pageSize(mode);
  return results.slice((page - 1) * size, page * size);
}

/** Only the two known modes are taken from the store. */
export function parseViewMode(text: string | null | undefined): ViewMode {
  return text === 'grid' ? 'grid' : 'table';
}
