import type { DocumentEntry } from './orders';

export const COUNTDOWN_SECONDS = 5;

/**
 * One tick of the completion countdown: the seconds left afterwards, or null
 * when the countdown has run out and the order is to be completed.
 */
export function countdownTick(current: number | undefined): number | null {
  const next = (current ?? 1) - 1;
  return next <= 0 ? null : next;
}

export type CompletionResult = { ok: true } | { ok: false; error: unknown; failedAt: number };

/**
 * Marks the documents one after another, each only once the previous one has
 * been accepted, and stops at the first refusal: the service keeps what was
 * already marked, so the caller retries with the rest only.
 */
export async function markAllConsumed(
  entries: readonly DocumentEntry[],
  markOne: (entry: DocumentEntry) => Promise<unknown>,
): Promise<CompletionResult> {
  for (let i = 0; i < entries.length; i++) {
    try {
      await markOne(entries[i]);
    } catch (error) {
      return { ok: false, error, failedAt: i };
    }
  }
  return { ok: true };
}
