/**
 * The papers a printer says it takes, and which paper presets are not among
 * them. Nothing is refused: a sheet for a paper the printer does not list
 * still prints at true size, on the printer's own default paper, and the
 * operator is told so before printing.
 */
import type { Preset } from '../state/presets';

export interface PrinterPaper {
  name: string;
  label: string;
  widthIn: number;
  lengthIn: number;
}

export interface PrinterCapabilities {
  /** Empty: the printer's papers are not known. */
  papers: PrinterPaper[];
  defaultPaper: string;
  color: boolean | null;
}

export const UNKNOWN_CAPABILITIES: PrinterCapabilities = { papers: [], defaultPaper: '', color: null };

const positive = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

/** The command's reply; anything unreadable counts as "not known". */
export function parseCapabilities(reply: unknown): PrinterCapabilities {
  if (!reply || typeof reply !== 'object') return UNKNOWN_CAPABILITIES;
  const o = reply as Record<string, unknown>;
  const papers: PrinterPaper[] = [];
  for (const e of Array.isArray(o.papers) ? o.papers : []) {
    if (!e || typeof e !== 'object') continue;
    const p = e as Record<string, unknown>;
    if (typeof p.name !== 'string' || !positive(p.widthIn) || !positive(p.lengthIn)) continue;
    papers.push({
      name: p.name,
      label: typeof p.label === 'string' && p.label.trim() !== '' ? p.label : p.name,
      widthIn: p.widthIn,
      lengthIn: p.lengthIn,
    });
  }
  return {
    papers,
    defaultPaper: typeof o.defaultPaper === 'string' ? o.defaultPaper : '',
    color: typeof o.color === 'boolean' ? o.color : null,
  };
}

/** Sizes closer than this are the same paper (A4 is 8.27 × 11.69 in here, 210 × 297 mm there). */
const SAME_PAPER_MM = 1;

function near(a: number, b: number): boolean {
  return Math.abs(a - b) * 25.4 <= SAME_PAPER_MM;
}

/** The printer's paper of this size, turned either way. */
export function matchingPaper(width: number, length: number, caps: PrinterCapabilities): PrinterPaper | undefined {
  return caps.papers.find(
    (p) => (near(p.widthIn, width) && near(p.lengthIn, length)) || (near(p.widthIn, length) && near(p.lengthIn, width)),
  );
}

/** The printer's default paper as the operator knows it. */
export function defaultPaperLabel(caps: PrinterCapabilities): string {
  const d = caps.papers.find((p) => p.name === caps.defaultPaper);
  return d ? d.label : caps.defaultPaper || 'its default paper';
}

/**
 * The warning for a paper size the printer does not list, or '' when it does,
 * when its papers are not known, or when the size is not complete.
 */
export function paperMarkForSize(
  width: number | null | undefined,
  length: number | null | undefined,
  caps: PrinterCapabilities,
): string {
  if (caps.papers.length === 0 || !positive(width) || !positive(length)) return '';
  if (matchingPaper(width, length, caps)) return '';
  return `not offered by this printer: prints on ${defaultPaperLabel(caps)} at true size`;
}

export function paperMark(preset: Preset, caps: PrinterCapabilities): string {
  return paperMarkForSize(preset.width, preset.length, caps);
}
