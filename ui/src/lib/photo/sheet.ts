// Sheet geometry as the page sees it: how many copies fit, where each copy is
// drawn in the preview, and the line that tells the operator about it. All
// lengths in centimetres; paper sizes and the border arrive in inches.
import type { HostArgs } from '../host/commands';
import { DEFAULT_BORDER_IN, formatNumber, type PrintSettings } from './settings';

const CM_PER_INCH = 2.54;

type SheetInput = Pick<
  PrintSettings,
  'orientation' | 'paperWidth' | 'paperLength' | 'photoWidth' | 'photoLength' | 'marginCm' | 'borderIn'
>;

export interface PreviewRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Paper size as it runs across (w) and down (l) the sheet, in inches; a missing value counts as 0. */
export function orientedPaper(s: Pick<PrintSettings, 'orientation' | 'paperWidth' | 'paperLength'>): {
  w: number;
  l: number;
} {
  const width = s.paperWidth ?? 0;
  const length = s.paperLength ?? 0;
  return s.orientation === 'landscape' ? { w: length, l: width } : { w: width, l: length };
}

/** The border used for layout and shown in the fit line: an empty field means 0.5 inch. */
export function effectiveBorderIn(borderIn: number | null | undefined): number {
  return borderIn ?? DEFAULT_BORDER_IN;
}

interface Grid {
  d: number; // paper width, cm
  e: number; // paper length, cm
  B: number; // border, cm
  T: number; // cell width
  L: number; // cell length
  G: number; // gap
  C: number; // columns
  R: number; // rows
}

function grid(s: SheetInput): Grid | null {
  const { w, l } = orientedPaper(s);
  const d = w * CM_PER_INCH;
  const e = l * CM_PER_INCH;
  if (!(d > 0) || !(e > 0)) return null;
  const B = Math.max(0, effectiveBorderIn(s.borderIn)) * CM_PER_INCH;
  const U = d - 2 * B;
  const V = e - 2 * B;
  if (!(U > 0) || !(V > 0)) return null;
  const G = Math.max(0, s.marginCm ?? 0);
  // Each side of the cell falls back to the usable size on its own.
  const T = s.photoWidth ?? U;
  const L = s.photoLength ?? V;
  if (!(T > 0) || !(L > 0)) return null;
  const C = Math.floor((U + G) / (T + G));
  const R = Math.floor((V + G) / (L + G));
  if (C < 1 || R < 1) return null;
  return { d, e, B, T, L, G, C, R };
}

/** Copies that fit on one sheet. */
export function capacity(s: SheetInput): number {
  const g = grid(s);
  return g ? g.C * g.R : 0;
}

/** Where each drawn copy sits, in percent of the oriented paper; row-major, at most `copies`. */
export function previewRects(s: SheetInput & Pick<PrintSettings, 'copies'>): PreviewRect[] {
  const g = grid(s);
  if (!g) return [];
  const n = Math.min(s.copies, g.C * g.R);
  const rects: PreviewRect[] = [];
  for (let k = 0; k < n; k++) {
    const c = k % g.C;
    const r = Math.floor(k / g.C);
    const x = g.B + c * (g.T + g.G);
    const y = g.B + r * (g.L + g.G);
    rects.push({
      left: (x / g.d) * 100,
      top: (y / g.e) * 100,
      width: (g.T / g.d) * 100,
      height: (g.L / g.e) * 100,
    });
  }
  return rects;
}

/** CSS aspect ratio of the paper box, the two sizes written as they stand. */
export function paperAspectRatio(s: Pick<PrintSettings, 'orientation' | 'paperWidth' | 'paperLength'>): string {
  const { w, l } = orientedPaper(s);
  return `${formatNumber(w)} / ${formatNumber(l)}`;
}

export interface FitLine {
  text: string;
  error: boolean;
}

export function fitLine(s: SheetInput & Pick<PrintSettings, 'copies'>): FitLine {
  const n = s.copies;
  const c = capacity(s);
  const b = formatNumber(effectiveBorderIn(s.borderIn));
  if (c === 0) return { text: `Photos don't fit on this paper (with a ${b}" page border).`, error: true };
  if (n > c) return { text: `Only ${c} of ${n} fit per sheet (max ${c}, incl. ${b}" border).`, error: true };
  return { text: `All ${n} fit — up to ${c} per sheet (incl. ${b}" border).`, error: false };
}

/** Arguments of `print_sheet` for a preview tab. */
export function printSheetArgs(
  dataUrl: string,
  s: PrintSettings,
  printer: string,
  colorMode: string,
): HostArgs<'print_sheet'> {
  const { w, l } = orientedPaper(s);
  return {
    dataUrl,
    paperWidthIn: w,
    paperLengthIn: l,
    photoWidthCm: s.photoWidth ?? null,
    photoLengthCm: s.photoLength ?? null,
    copies: s.copies,
    marginCm: s.marginCm ?? 0,
    borderIn: effectiveBorderIn(s.borderIn),
    printer,
    colorMode,
  };
}
