// Sheet geometry as the page sees it: how many copies fit, where each copy is
// drawn in the preview, and the line that tells the operator about it. The
// host composes the sheet in whole pixels at 300 ppi, each quantity rounded on
// its own; the page computes the very same numbers, so that the preview, the
// capacity and the fit line show what the printed sheet will hold, also where
// counting in centimetres would give one column or row more or fewer.
import type { HostArgs } from '../host/commands';
import type { CropRect, Size } from './crop';
import { DEFAULT_BORDER_IN, formatNumber, type PrintSettings } from './settings';

export const PIXELS_PER_INCH = 300;
const CM_PER_INCH = 2.54;
const MAX_PX = 4294967295;

type SheetInput = Pick<
  PrintSettings,
  'orientation' | 'paperWidth' | 'paperLength' | 'photoWidth' | 'photoLength' | 'marginCm' | 'borderIn'
>;

/** The sheet's numeric arguments of `print_sheet`: what the host lays out. */
export interface SheetArgs {
  paperWidthIn: number;
  paperLengthIn: number;
  photoWidthCm: number | null;
  photoLengthCm: number | null;
  copies: number;
  marginCm: number;
  borderIn: number;
}

/** Where the host puts the copies, in pixels of the 300 ppi sheet. */
export interface SheetLayout {
  width: number;
  height: number;
  border: number;
  gap: number;
  cellWidth: number;
  cellHeight: number;
  columns: number;
  rows: number;
  /** Top-left corner of each drawn copy's cell, row by row. */
  cells: { x: number; y: number }[];
  /** How the photo (or its crop) is drawn in every cell; null when its size is unknown or the cell empty. */
  fit: DrawnFit | null;
}

/** The photo's drawn size in a cell and its offset from the cell's top-left corner. */
export interface DrawnFit {
  width: number;
  height: number;
  xOffset: number;
  yOffset: number;
}

/** A rectangle of the 300 ppi sheet, in pixels. */
export interface SheetRect {
  x: number;
  y: number;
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

/** What the page sends for these settings (the orientation already applied, empty gap and border filled). */
export function sheetArgs(s: SheetInput & Pick<PrintSettings, 'copies'>): SheetArgs {
  const { w, l } = orientedPaper(s);
  return {
    paperWidthIn: w,
    paperLengthIn: l,
    photoWidthCm: s.photoWidth ?? null,
    photoLengthCm: s.photoLength ?? null,
    copies: s.copies,
    marginCm: s.marginCm ?? 0,
    borderIn: effectiveBorderIn(s.borderIn),
  };
}

/** Rounded half away from zero and limited to 0 … 2³²−1, as the host rounds every length. */
export function px(v: number): number {
  if (Number.isNaN(v) || v <= 0) return 0;
  // Math.round takes halves upwards, which for positive values is away from zero.
  const r = Math.round(v);
  return r >= MAX_PX ? MAX_PX : r;
}

// Centimetres divided by 2.54, then times 300, rounded once: the host's order.
const cmToPx = (cm: number) => px((cm / CM_PER_INCH) * PIXELS_PER_INCH);

/**
 * The host's fit of a picture of `picture` pixels (the photo, or its crop)
 * into a cell: as large as fits without cropping or stretching, each side
 * rounded on its own and at least 1, centred with the odd pixel to the right
 * and below.
 */
export function fitInCell(picture: Size, cellWidth: number, cellHeight: number): DrawnFit | null {
  if (cellWidth === 0 || cellHeight === 0 || !(picture.width > 0) || !(picture.height > 0)) return null;
  const scale = Math.min(cellWidth / picture.width, cellHeight / picture.height);
  const width = Math.max(1, px(picture.width * scale));
  const height = Math.max(1, px(picture.height * scale));
  return {
    width,
    height,
    xOffset: Math.floor(Math.max(0, cellWidth - width) / 2),
    yOffset: Math.floor(Math.max(0, cellHeight - height) / 2),
  };
}

/**
 * The host's layout: copies left to right, rows top to bottom from the top-left
 * corner inside the border; a cell that crosses the right limit starts a new
 * row, one that crosses the bottom limit ends the sheet. Without both photo
 * sizes the whole usable area is one cell. `picture` is the size of what is
 * drawn in each cell (the crop, else the whole photo), when known.
 */
export function sheetLayout(a: SheetArgs, picture?: Size | null): SheetLayout {
  const width = px(a.paperWidthIn * PIXELS_PER_INCH);
  const height = px(a.paperLengthIn * PIXELS_PER_INCH);
  const border = px(Math.max(a.borderIn, 0) * PIXELS_PER_INCH);
  const gap = cmToPx(Math.max(a.marginCm, 0));
  const usableWidth = Math.max(0, width - 2 * border);
  const usableHeight = Math.max(0, height - 2 * border);
  const bothSizes = a.photoWidthCm !== null && a.photoLengthCm !== null;
  const cellWidth = bothSizes ? cmToPx(a.photoWidthCm!) : usableWidth;
  const cellHeight = bothSizes ? cmToPx(a.photoLengthCm!) : usableHeight;
  const fit = picture ? fitInCell(picture, cellWidth, cellHeight) : null;
  const layout: SheetLayout = {
    width,
    height,
    border,
    gap,
    cellWidth,
    cellHeight,
    columns: 0,
    rows: 0,
    cells: [],
    fit,
  };
  if (cellWidth === 0 || cellHeight === 0 || cellWidth > usableWidth || cellHeight > usableHeight) return layout;
  layout.columns = 1 + Math.floor((usableWidth - cellWidth) / (cellWidth + gap));
  layout.rows = 1 + Math.floor((usableHeight - cellHeight) / (cellHeight + gap));
  const placed = Math.min(Math.max(0, Math.floor(a.copies)), layout.columns * layout.rows);
  for (let k = 0; k < placed; k++) {
    layout.cells.push({
      x: border + (k % layout.columns) * (cellWidth + gap),
      y: border + Math.floor(k / layout.columns) * (cellHeight + gap),
    });
  }
  return layout;
}

/** Copies that fit on one sheet. */
export function capacity(s: SheetInput): number {
  const l = sheetLayout(sheetArgs({ ...s, copies: 0 }));
  return l.columns * l.rows;
}

/** Each placed copy's drawn rectangle: the fitted photo where its size is known, else the whole cell. */
export function drawnRects(l: SheetLayout): SheetRect[] {
  const f = l.fit;
  return l.cells.map(({ x, y }) =>
    f
      ? { x: x + f.xOffset, y: y + f.yOffset, width: f.width, height: f.height }
      : { x, y, width: l.cellWidth, height: l.cellHeight },
  );
}

/** One cut guide: a line one pixel wide across (`y`) or down (`x`) the sheet, from `from` to `to` (exclusive). */
export interface CutSegment {
  axis: 'x' | 'y';
  at: number;
  from: number;
  to: number;
}

/**
 * The cut guides of a sheet, as the host draws them: for every column of
 * placed cells a line just left of the cells (x − 1) and just right of them
 * (x + width), for every row one just above and one just below; each runs the
 * whole sheet, through gaps and border, except across a drawn photo. Lines
 * that would lie off the sheet are left out.
 */
export function cutGuides(l: SheetLayout): CutSegment[] {
  const drawn = drawnRects(l);
  const xs = new Set<number>();
  const ys = new Set<number>();
  for (const { x, y } of l.cells) {
    xs.add(x - 1).add(x + l.cellWidth);
    ys.add(y - 1).add(y + l.cellHeight);
  }
  const segments: CutSegment[] = [];
  const split = (axis: 'x' | 'y', at: number, length: number) => {
    // The stretches of the line that a drawn photo covers, in order along it.
    const covered = drawn
      .filter((r) => (axis === 'x' ? at >= r.x && at < r.x + r.width : at >= r.y && at < r.y + r.height))
      .map((r) => (axis === 'x' ? [r.y, r.y + r.height] : [r.x, r.x + r.width]))
      .sort((a, b) => a[0] - b[0]);
    let from = 0;
    for (const [a, b] of covered) {
      if (a > from) segments.push({ axis, at, from, to: a });
      from = Math.max(from, b);
    }
    if (from < length) segments.push({ axis, at, from, to: length });
  };
  for (const x of [...xs].sort((a, b) => a - b)) if (x >= 0 && x < l.width) split('x', x, l.height);
  for (const y of [...ys].sort((a, b) => a - b)) if (y >= 0 && y < l.height) split('y', y, l.width);
  return segments;
}

/** Percent of the oriented paper, the way the preview places things. */
export interface PercentRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface PreviewCopy {
  /** Where the photo is drawn on the paper. */
  box: PercentRect;
  /**
   * Where the whole photo lies relative to that box, when a crop is drawn
   * (percent of the box; the part outside the box is clipped); null when the
   * whole photo is drawn.
   */
  photo: PercentRect | null;
  /** True when the photo's size is unknown and the browser fits it into the cell. */
  contain: boolean;
}

export interface SheetPreview {
  copies: PreviewCopy[];
  guides: PercentRect[];
}

/**
 * The preview of a sheet, exactly as the host composes it: every copy at its
 * drawn rectangle, showing the crop where there is one, and the cut guides
 * when asked for.
 */
export function sheetPreview(
  s: SheetInput & Pick<PrintSettings, 'copies'>,
  photo: Size | null,
  crop: CropRect | null,
  withGuides: boolean,
): SheetPreview {
  const picture = crop ? { width: crop.width, height: crop.height } : photo;
  const l = sheetLayout(sheetArgs(s), picture);
  if (l.width === 0 || l.height === 0) return { copies: [], guides: [] };
  const pct = (r: SheetRect): PercentRect => ({
    left: (r.x / l.width) * 100,
    top: (r.y / l.height) * 100,
    width: (r.width / l.width) * 100,
    height: (r.height / l.height) * 100,
  });
  const shownPhoto =
    crop && photo
      ? {
          left: (-crop.x / crop.width) * 100,
          top: (-crop.y / crop.height) * 100,
          width: (photo.width / crop.width) * 100,
          height: (photo.height / crop.height) * 100,
        }
      : null;
  const copies = drawnRects(l).map((r) => ({ box: pct(r), photo: shownPhoto, contain: l.fit === null }));
  const guides = withGuides
    ? cutGuides(l).map((g) =>
        pct(
          g.axis === 'x'
            ? { x: g.at, y: g.from, width: 1, height: g.to - g.from }
            : { x: g.from, y: g.at, width: g.to - g.from, height: 1 },
        ),
      )
    : [];
  return { copies, guides };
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

/**
 * Arguments of `print_sheet` for a preview tab. A photo with a file is printed
 * from the file, so the host reads the original once, at full quality; the
 * data URL the page shows may be a smaller version.
 */
export function printSheetArgs(
  photo: { dataUrl: string; path?: string },
  s: PrintSettings,
  printer: string,
  colorMode: string,
  choices: { crop: CropRect | null; cutGuides: boolean } = { crop: null, cutGuides: false },
): HostArgs<'print_sheet'> {
  const a = sheetArgs(s);
  return {
    dataUrl: photo.path ? null : photo.dataUrl,
    path: photo.path ? photo.path : null,
    paperWidthIn: a.paperWidthIn,
    paperLengthIn: a.paperLengthIn,
    photoWidthCm: a.photoWidthCm,
    photoLengthCm: a.photoLengthCm,
    copies: a.copies,
    marginCm: a.marginCm,
    borderIn: a.borderIn,
    printer,
    colorMode,
    crop: choices.crop ? { ...choices.crop } : null,
    cutGuides: choices.cutGuides,
  };
}
