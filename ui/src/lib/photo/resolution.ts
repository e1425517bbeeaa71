// How many of the photo's pixels a printed copy gets, and what size of the
// photo the image view asks the host for.
import { sheetArgs, sheetLayout } from './sheet';
import type { PrintSettings } from './settings';

/** Below this many pixels per inch a print looks soft. */
export const LOW_PPI = 200;

/** The largest version the image view asks for; the full photo is read only to print. */
export const MAX_VIEW_SIDE = 2048;
export const MIN_VIEW_SIDE = 16;

type SheetInput = Pick<
  PrintSettings,
  'orientation' | 'paperWidth' | 'paperLength' | 'photoWidth' | 'photoLength' | 'marginCm' | 'borderIn'
>;

/** The sheet's resolution: the host lays copies out at this many pixels per inch. */
const SHEET_PPI = 300;

/**
 * Pixels per inch of one printed copy: the photo (its upright size in pixels)
 * fitted into its cell without cropping, as the host draws it. Null when no
 * copy fits or the photo's size is unknown.
 */
export function printedPpi(s: SheetInput, photo: { width: number; height: number } | null | undefined): number | null {
  const l = sheetLayout(sheetArgs({ ...s, copies: 0 }));
  if (l.columns * l.rows === 0 || !photo || !(photo.width > 0) || !(photo.height > 0)) return null;
  // Each sheet pixel of the cell gets this many photo pixels along the tighter side.
  return SHEET_PPI * Math.max(photo.width / l.cellWidth, photo.height / l.cellHeight);
}

/** The dialog's warning, or null when the photo has pixels enough for the size. */
export function lowResolutionText(
  s: SheetInput,
  photo: { width: number; height: number } | null | undefined,
): string | null {
  const ppi = printedPpi(s, photo);
  if (ppi === null || ppi >= LOW_PPI) return null;
  return `Low resolution for this size: ${Math.floor(ppi)} ppi`;
}

/**
 * The longer side, in device pixels, of the version that fills a pane of this
 * size. With the photo's size known, only what the photo covers once fitted
 * into the pane (a portrait in a wide pane needs far less than its width);
 * without it, enough for a photo of any shape.
 */
export function viewMaxSide(
  paneWidth: number,
  paneHeight: number,
  devicePixelRatio: number,
  photo?: { width: number; height: number },
): number {
  const dpr = Number.isFinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
  const w = Math.max(paneWidth, 0);
  const h = Math.max(paneHeight, 0);
  let longer = Math.max(w, h);
  if (photo && photo.width > 0 && photo.height > 0) {
    const scale = Math.min(w / photo.width, h / photo.height);
    longer = Math.max(photo.width, photo.height) * scale;
  }
  const side = Math.ceil(longer * dpr - 1e-9);
  return Math.min(MAX_VIEW_SIDE, Math.max(MIN_VIEW_SIDE, side));
}
