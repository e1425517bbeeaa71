import { MAX_COPIES } from './settings';

export const COPIES_CHIPS = [1, 2, 4, 8] as const;

/**
 * The free copies field keeps only digits, at most two of them. `shown` is what
 * the field holds afterwards; `copies` is the new count, or null when the field
 * is empty and the count stays as it was.
 */
export function filterCopiesInput(raw: string): { shown: string; copies: number | null } {
  const shown = raw.replace(/\D/g, '').slice(0, 2);
  if (shown === '') return { shown, copies: null };
  const n = Math.min(MAX_COPIES, Math.max(1, Number(shown)));
  return { shown, copies: n };
}

/** The free field shows the count only when no chip stands for it. */
export function customCopiesText(copies: number): string {
  return (COPIES_CHIPS as readonly number[]).includes(copies) ? '' : String(copies);
}
