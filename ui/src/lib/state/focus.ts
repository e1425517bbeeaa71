import { tick } from 'svelte';

/** Focuses an element by id once the pending view update has been applied. */
export async function focusById(id: string): Promise<void> {
  await tick();
  if (typeof document === 'undefined') return;
  const el = document.getElementById(id);
  if (el instanceof HTMLElement) el.focus();
}
