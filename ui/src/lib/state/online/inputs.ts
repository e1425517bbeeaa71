import type { PaperPreset } from '../../online/choices';

/** What the online tab's parts get from the page, read afresh at every use. */
export interface OnlineInputs {
  authToken(): string | null | undefined;
  printers(): readonly string[];
  paperPresets(): readonly PaperPreset[];
  refresh(): unknown;
}

export type ColorMode = 'Color' | 'Greyscale';
