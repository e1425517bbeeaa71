import { tick } from 'svelte';

/** Focuses an element by id once the pending view update has been applied. */
export async function focusById(id: string): Promise<void> {
  await tick();
  if (typeof document === 'undefined') return;
  const el = document.getElementById(id);
  if (el instanceof HTMLElement) el.focus();
}

/**
 * After an action, puts the focus on the first element matching one of the
 * selectors, in order, once the view has been updated: the next step of the
 * task, never the page body. Hidden and disabled elements are passed over.
 */
export async function focusNextStep(...selectors: string[]): Promise<void> {
  await tick();
  if (typeof document === 'undefined') return;
  for (const selector of selectors) {
    for (const el of document.querySelectorAll<HTMLElement>(selector)) {
      if ((el as HTMLButtonElement).disabled || el.getClientRects().length === 0) continue;
      el.focus();
      return;
    }
  }
}
