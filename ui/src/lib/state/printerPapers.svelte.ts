/**
 * The papers each printer says it takes, asked for once per printer and run
 * (and again after the printer list is read again). A printer that cannot
 * tell counts as "not known", which marks nothing.
 */
import type { Preset } from './presets';
import { invoke } from '../host/invoke';
import { paperMark, parseCapabilities, UNKNOWN_CAPABILITIES, type PrinterCapabilities } from '../printing/papers';

class PrinterPapers {
  known = $state<Record<string, PrinterCapabilities>>({});
}

export const printerPapers = new PrinterPapers();

// Questions on their way, so a dialog drawn twice asks once; never shown.
// eslint-disable-next-line svelte/prefer-svelte-reactivity
const asking = new Set<string>();
let generation = 0;

export async function loadPrinterPapers(printer: string): Promise<void> {
  if (printer === '' || printer in printerPapers.known || asking.has(printer)) return;
  asking.add(printer);
  const asked = generation;
  let caps: PrinterCapabilities;
  try {
    caps = parseCapabilities(await invoke('printer_capabilities', { printer }));
  } catch {
    caps = UNKNOWN_CAPABILITIES;
  } finally {
    asking.delete(printer);
  }
  if (asked === generation) printerPapers.known[printer] = caps;
}

/** After the printer list was read again: a printer may have been set up anew. */
export function forgetPrinterPapers(): void {
  generation++;
  asking.clear();
  printerPapers.known = {};
}

export function capabilitiesOf(printer: string): PrinterCapabilities {
  return printerPapers.known[printer] ?? UNKNOWN_CAPABILITIES;
}

/** The mark of a paper preset on that printer, '' when none. */
export function presetMark(preset: Preset | undefined, printer: string): string {
  return preset ? paperMark(preset, capabilitiesOf(printer)) : '';
}

/** What a marked preset's entry in a paper list adds to its label; short, as the chosen one shows in the closed list. */
export const NOT_OFFERED_SUFFIX = ' — not offered';
