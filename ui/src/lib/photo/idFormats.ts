// Passport and ID photo formats, for the head guides of the crop frame. The
// figures are the authorities' published rules as quoted by public guides:
// confirm a format against its authority before relying on it for a customer.
// All lengths in millimetres, measured down from the photo's top edge unless
// said otherwise; head height is chin to crown.

const INCH_MM = 25.4;

export interface IdFormat {
  id: string;
  name: string;
  widthMm: number;
  lengthMm: number;
  /** Smallest and largest allowed head height. */
  headMm: readonly [number, number];
  /** Space the rules ask for between the top edge and the crown, where they ask for one. */
  aboveHeadMm?: readonly [number, number];
  /** Where the eyes must lie, down from the top edge, where the rules say. */
  eyesMm?: readonly [number, number];
}

/** Formats of one size are listed in the order the operator is offered them; the first is the default. */
export const ID_FORMATS: readonly IdFormat[] = [
  { id: 'eu-schengen', name: 'EU / Schengen', widthMm: 35, lengthMm: 45, headMm: [32, 36] },
  { id: 'germany', name: 'Germany', widthMm: 35, lengthMm: 45, headMm: [32, 36], eyesMm: [13, 23] },
  { id: 'uk', name: 'United Kingdom', widthMm: 35, lengthMm: 45, headMm: [29, 34] },
  { id: 'japan', name: 'Japan', widthMm: 35, lengthMm: 45, headMm: [32, 36], aboveHeadMm: [2, 6] },
  // The face takes 70–80 % of the photo's length.
  { id: 'india', name: 'India', widthMm: 35, lengthMm: 45, headMm: [0.7 * 45, 0.8 * 45] },
  {
    id: 'us',
    name: 'United States',
    widthMm: 2 * INCH_MM,
    lengthMm: 2 * INCH_MM,
    // Head 1 to 1 3/8 inch; eyes 1 1/8 to 1 3/8 inch above the bottom edge.
    headMm: [1 * INCH_MM, 1.375 * INCH_MM],
    eyesMm: [(2 - 1.375) * INCH_MM, (2 - 1.125) * INCH_MM],
  },
  { id: 'canada', name: 'Canada', widthMm: 50, lengthMm: 70, headMm: [31, 36] },
  { id: 'china', name: 'China', widthMm: 33, lengthMm: 48, headMm: [28, 33], aboveHeadMm: [3, 5] },
];

/** A cell within this much of a format's width and length is taken for that format. */
export const SIZE_TOLERANCE_MM = 0.5;

/** The formats of a cell's size (centimetres, as the photo sizes are given), in offering order. */
export function formatsForCell(
  photoWidthCm: number | null | undefined,
  photoLengthCm: number | null | undefined,
): IdFormat[] {
  if (typeof photoWidthCm !== 'number' || typeof photoLengthCm !== 'number') return [];
  const w = photoWidthCm * 10;
  const l = photoLengthCm * 10;
  return ID_FORMATS.filter(
    (f) => Math.abs(f.widthMm - w) <= SIZE_TOLERANCE_MM + 1e-9 && Math.abs(f.lengthMm - l) <= SIZE_TOLERANCE_MM + 1e-9,
  );
}

/** The key under which the operator's choice among formats of one size is remembered, e.g. "35x45". */
export function sizeKey(f: Pick<IdFormat, 'widthMm' | 'lengthMm'>): string {
  const mm = (v: number) => String(Math.round(v * 10) / 10);
  return `${mm(f.widthMm)}x${mm(f.lengthMm)}`;
}

/** The remembered format among `formats` (all of one size), else the first. */
export function chosenFormat(formats: readonly IdFormat[], remembered: Record<string, string>): IdFormat | null {
  if (formats.length === 0) return null;
  const id = remembered[sizeKey(formats[0])];
  return formats.find((f) => f.id === id) ?? formats[0];
}

export interface HeadLines {
  /** Crown and chin of the largest allowed head. */
  largest: { crown: number; chin: number };
  /** Crown and chin of the smallest allowed head. */
  smallest: { crown: number; chin: number };
  eyes: readonly [number, number] | null;
}

/**
 * Where the head lines sit, in millimetres down from the top edge. The rules
 * give the head's height; where they also say where it goes, that decides:
 * - a space above the head (China, Japan): the largest head's crown at the
 *   least space, the smallest head's crown at the most, so that the band
 *   between the two crown lines is the allowed space;
 * - an eye band (Germany, United States): both heads centred on the middle of
 *   the band, the eyes lying about halfway between chin and crown;
 * - neither: both heads centred on the photo's length.
 */
export function headLines(f: IdFormat): HeadLines {
  const [small, large] = f.headMm;
  if (f.aboveHeadMm) {
    const [least, most] = f.aboveHeadMm;
    return {
      largest: { crown: least, chin: least + large },
      smallest: { crown: most, chin: most + small },
      eyes: f.eyesMm ?? null,
    };
  }
  const middle = f.eyesMm ? (f.eyesMm[0] + f.eyesMm[1]) / 2 : f.lengthMm / 2;
  return {
    largest: { crown: middle - large / 2, chin: middle + large / 2 },
    smallest: { crown: middle - small / 2, chin: middle + small / 2 },
    eyes: f.eyesMm ?? null,
  };
}

export interface GuideLine {
  kind: 'crown' | 'chin';
  head: 'smallest' | 'largest';
  /** Down from the frame's top edge, in percent of its height. */
  top: number;
}

export interface FrameGuides {
  name: string;
  lines: GuideLine[];
  /** The eye band in percent of the frame's height, where the format has one. */
  eyes: { top: number; height: number } | null;
}

/** The guides drawn on a frame of a cell `cellLengthCm` long. */
export function frameGuides(f: IdFormat, cellLengthCm: number): FrameGuides {
  const lengthMm = cellLengthCm * 10;
  const pct = (mm: number) => Math.min(100, Math.max(0, (mm / lengthMm) * 100));
  const h = headLines(f);
  return {
    name: f.name,
    lines: [
      { kind: 'crown', head: 'largest', top: pct(h.largest.crown) },
      { kind: 'crown', head: 'smallest', top: pct(h.smallest.crown) },
      { kind: 'chin', head: 'smallest', top: pct(h.smallest.chin) },
      { kind: 'chin', head: 'largest', top: pct(h.largest.chin) },
    ],
    eyes: h.eyes ? { top: pct(h.eyes[0]), height: pct(h.eyes[1]) - pct(h.eyes[0]) } : null,
  };
}
