import type { Preset } from '../state/presets';

export type PaperPreset = Preset;

export const DEFAULT_PAPER_WIDTH_IN = 4;
export const DEFAULT_PAPER_LENGTH_IN = 6;

/** A remembered printer counts only while it is still installed. */
export function defaultPrinter(stored: string | null | undefined, printers: readonly string[]): string {
  if (stored != null && printers.includes(stored)) return stored;
  return printers[0] ?? '';
}

export function defaultPaperType(stored: string | null | undefined, presets: readonly PaperPreset[]): string {
  if (stored != null && presets.some((p) => p.name === stored)) return stored;
  if (presets.some((p) => p.name === 'A4')) return 'A4';
  return presets[0]?.name ?? '';
}

function size(value: number | null | undefined, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

/** Paper size sent with a document print; 4 × 6 inches stands in for anything unknown. */
export function paperSizeFor(
  paperType: string,
  presets: readonly PaperPreset[],
): { paperWidthIn: number; paperLengthIn: number } {
  const preset = presets.find((p) => p.name === paperType);
  return {
    paperWidthIn: size(preset?.width, DEFAULT_PAPER_WIDTH_IN),
    paperLengthIn: size(preset?.length, DEFAULT_PAPER_LENGTH_IN),
  };
}
