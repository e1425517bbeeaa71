/**
 * The page's local settings store: every `lumora.*` key of local storage and
 * its typed accessor. Nothing else in the page touches local storage.
 *
 * The photo folder, the view mode and both preset lists are written back only
 * once the start-up restore has finished (`enableWriteBack`), so defaults can
 * never overwrite stored values before they have been read.
 */
import { parsePresetList, serializePresetList, type Preset } from './presets';

export const KEYS = {
  selectedFolder: 'lumora.selectedFolder',
  viewMode: 'lumora.viewMode',
  vendorId: 'lumora.vendorId',
  lastLoginDate: 'lumora.lastLoginDate',
  passcodeHash: 'lumora.passcodeHash',
  paperPresets: 'lumora.paperPresets',
  photoPresets: 'lumora.photoPresets',
  printSettings: 'lumora.printSettings',
  sheetChoices: 'lumora.sheetChoices',
  passcodeFails: 'lumora.passcodeFails',
  lockoutLevel: 'lumora.lockoutLevel',
  lockoutUntil: 'lumora.lockoutUntil',
  onlinePrinter: 'lumora.onlinePrinter',
  onlinePaperType: 'lumora.onlinePaperType',
  qrCode: 'lumora.qrCode',
  recentPrints: 'lumora.recentPrints',
} as const;

/** The one prefix key: one entry per order, `lumora.printCode.<orderId>`. */
export const PRINT_CODE_PREFIX = 'lumora.printCode';

export function printCodeKey(orderId: string): string {
  return `${PRINT_CODE_PREFIX}.${orderId}`;
}

export type ViewMode = 'table' | 'grid';

// ---- the three primitive operations ---------------------------------------

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function readText(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Returns false when the store refused the write (full, or unavailable). */
export function writeText(key: string, value: string): boolean {
  try {
    const s = storage();
    if (!s) return false;
    s.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeKey(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    /* a store that refuses a removal leaves nothing for us to do */
  }
}

// ---- write-back gate -------------------------------------------------------

let writeBack = false;

/** Called once the start-up restore is complete; from then on changes are stored. */
export function enableWriteBack(): void {
  writeBack = true;
}

/** For tests that simulate a fresh page load. */
export function disableWriteBack(): void {
  writeBack = false;
}

export function writeBackEnabled(): boolean {
  return writeBack;
}

// ---- parsing helpers -------------------------------------------------------

/** Whole numbers are stored in decimal; an absent key or a non-number reads as 0. */
export function parseWholeNumber(text: string | null): number {
  if (text === null) return 0;
  const t = text.trim();
  if (!/^[+-]?\d+$/.test(t)) return 0;
  const n = Number.parseInt(t, 10);
  return Number.isSafeInteger(n) ? n : 0;
}

function wholeNumberKey(key: string) {
  return {
    read: (): number => parseWholeNumber(readText(key)),
    write: (n: number): boolean => writeText(key, String(Math.trunc(n))),
    remove: (): void => removeKey(key),
  };
}

function textKey(key: string) {
  return {
    /** The stored text, or null when absent. */
    read: (): string | null => readText(key),
    write: (v: string): boolean => writeText(key, v),
    remove: (): void => removeKey(key),
  };
}

function jsonKey(key: string) {
  return {
    /** The parsed JSON value, or null when absent or not valid JSON. */
    read: (): unknown => {
      const t = readText(key);
      if (t === null) return null;
      try {
        return JSON.parse(t);
      } catch {
        return null;
      }
    },
    /** Writes the object as given (its members in their own order). */
    write: (value: object): boolean => writeText(key, JSON.stringify(value)),
  };
}

/** A stored preset list: absent, not readable as a JSON array, or the list. */
export type PresetRead = { status: 'absent' } | { status: 'invalid' } | { status: 'ok'; list: Preset[] };

function presetKey(key: string) {
  return {
    read: (): PresetRead => {
      const t = readText(key);
      if (t === null) return { status: 'absent' };
      const list = parsePresetList(t);
      return list === null ? { status: 'invalid' } : { status: 'ok', list };
    },
    /** Writes the whole list; ignored until the start-up restore has finished. */
    save: (list: readonly Preset[]): void => {
      if (writeBack) writeText(key, serializePresetList(list));
    },
  };
}

// ---- the accessors ---------------------------------------------------------

export const settings = {
  selectedFolder: {
    /** The stored folder, or '' when none. */
    read: (): string => readText(KEYS.selectedFolder) ?? '',
    /** Stores a non-empty folder, removes the key for an empty one (after the restore only). */
    save: (folder: string | null | undefined): void => {
      if (!writeBack) return;
      if (folder) writeText(KEYS.selectedFolder, folder);
      else removeKey(KEYS.selectedFolder);
    },
  },
  viewMode: {
    /** Only "table" or "grid" is taken; anything else reads as null. */
    read: (): ViewMode | null => {
      const v = readText(KEYS.viewMode);
      return v === 'table' || v === 'grid' ? v : null;
    },
    save: (mode: ViewMode): void => {
      if (writeBack) writeText(KEYS.viewMode, mode);
    },
  },
  vendorId: {
    read: (): string => readText(KEYS.vendorId) ?? '',
    write: (v: string): boolean => writeText(KEYS.vendorId, v),
  },
  lastLoginDate: textKey(KEYS.lastLoginDate),
  passcodeHash: {
    read: (): string | null => readText(KEYS.passcodeHash),
    write: (hash: string): boolean => writeText(KEYS.passcodeHash, hash),
  },
  paperPresets: presetKey(KEYS.paperPresets),
  photoPresets: presetKey(KEYS.photoPresets),
  printSettings: jsonKey(KEYS.printSettings),
  /** Fill or fit, cut guides and the chosen ID formats: a record beside the print settings. */
  sheetChoices: jsonKey(KEYS.sheetChoices),
  passcodeFails: wholeNumberKey(KEYS.passcodeFails),
  lockoutLevel: wholeNumberKey(KEYS.lockoutLevel),
  lockoutUntil: wholeNumberKey(KEYS.lockoutUntil),
  onlinePrinter: textKey(KEYS.onlinePrinter),
  onlinePaperType: textKey(KEYS.onlinePaperType),
  printCode: {
    read: (orderId: string): string | null => readText(printCodeKey(orderId)),
    write: (orderId: string, code: string): boolean => writeText(printCodeKey(orderId), code),
    remove: (orderId: string): void => removeKey(printCodeKey(orderId)),
  },
  qrCode: textKey(KEYS.qrCode),
  /** The day's last print jobs (JSON); read defensively, as anything else may have written it. */
  recentPrints: textKey(KEYS.recentPrints),
};
