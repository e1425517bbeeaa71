/** The installed printers as the host lists them, and the one chosen for photo sheets. */
import { invoke } from '../host/invoke';

class Printers {
  names = $state<string[]>([]);
  /** The printer of the preview tabs; the online dialogs keep their own choice. */
  chosen = $state('');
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
