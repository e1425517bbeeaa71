/** The installed printers as the host lists them, and the one chosen for photo sheets. */
import { invoke } from '../host/invoke';
import { forgetPrinterPapers } from './printerPapers.svelte';

class Printers {
  names = $state<string[]>([]);
  /** The printer of the preview tabs; the online dialogs keep their own choice. */
  chosen = $state('');
  /** A `list_printers` call started by a refresh control runs. */
  refreshing = $state(false);
}

export const printers = new Printers();

export async function loadPrinters(): Promise<void> {
  try {
    const list = await invoke('list_printers');
    const names = Array.isArray(list) ? list.filter((n): n is string => typeof n === 'string') : [];
    printers.names = names;
    if (names.length > 0) printers.chosen = names[0];
  } catch {
    printers.names = [];
  }
}

export function choosePrinter(name: string): void {
  printers.chosen = name;
}

/**
 * Lists the printers again, for a printer added while the application runs.
 * The chosen printer stays when it is still there; a failure keeps the list.
 */
export async function refreshPrinters(): Promise<void> {
  if (printers.refreshing) return;
  printers.refreshing = true;
  try {
    const list = await invoke('list_printers');
    const names = Array.isArray(list) ? list.filter((n): n is string => typeof n === 'string') : [];
    printers.names = names;
    forgetPrinterPapers();
    if (!names.includes(printers.chosen)) printers.chosen = names[0] ?? '';
  } catch {
    // The list the operator sees stays as it was.
  } finally {
    printers.refreshing = false;
  }
}
