import { MAX_COPIES } from './settings';

export const COPIES_CHIPS = [1, 2, 4, 8] as const;

/**
 * The free copies field keeps only digits, at most two of them. `shown` is what
 * the field holds afterwards while the operator types in it: the digits as
 * typed, so that a first "1" stays for the "2" of 12, except above the maximum,
 * where it shows the maximum that was set. `copies` is the new count, or null
 * when the field is empty and the count stays as it was.
 */
export function filterCopiesInput(raw: string): { shown: string; copies: number | null } {
  const digits = raw.replace(/\D/g, '').slice(0, 2);
  if (digits === '') return { shown: digits, copies: null };
  const n = Math.min(MAX_COPIES, Math.max(1, Number(digits)));
  return { shown: Number(digits) > MAX_COPIES ? String(MAX_COPIES) : digits, copies: n };
}

/** The free field shows the count only when no chip stands for it. */
export function customCopiesText(copies: number): string {
  return (COPIES_CHIPS as readonly number[]).includes(copies) ? '' : String(copies);
}
