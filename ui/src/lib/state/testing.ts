/**
 * Test helpers for the page-level state: fresh modules for every test (the
 * state lives in module singletons), a manual clock and a fake host.
 */
import { vi } from 'vitest';
import { FakeHost } from '../host/fake';

export const T0 = Date.UTC(2024, 4, 10, 12, 0, 0);
export const TODAY = '2024-05-10';
export const HASH_1234 = '03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4';

/** Lets the pending host replies and the awaits right behind them run (one turn). */
export const settle = (): Promise<void> => new Promise<void>((r) => setTimeout(r, 0));

/** Lets pending promise callbacks run, several turns deep. */
export const flush = async (): Promise<void> => {
  for (let i = 0; i < 5; i++) await new Promise<void>((r) => setTimeout(r, 0));
};

/** A freshly loaded page's state modules, wired as at start-up, on a manual clock. */
export async function loadPage(host: FakeHost = defaultHost(), start = T0) {
  vi.resetModules();
  const clockMod = await import('./clock');
  const clock = new clockMod.ManualClock(start);
  clockMod.useClock(clock);
  host.install();
  const startup = await import('./startup.svelte');
  return {
    clock,
    host,
    ...startup,
    ...(await import('./session.svelte')),
    ...(await import('./layout.svelte')),
    ...(await import('./lock.svelte')),
    ...(await import('./settings.svelte')),
    ...(await import('./presets.svelte')),
    ...(await import('./printers.svelte')),
    ...(await import('./online/orders.svelte')),
    photoSearch: (await import('./photo/search.svelte')).photoSearch,
    signIn: (await import('./online/signin.svelte')).signIn,
  };
}

export function defaultHost(): FakeHost {
  let saved: unknown = null;
  return new FakeHost({
    get_auth_token: () => saved,
    store_auth_token: (a) => {
      saved = { token: a.token, expiryMs: a.expiryMs };
    },
    clear_auth_token: () => {
      saved = null;
    },
    list_printers: () => ['P1', 'P2'],
    send_otp: () => ({ success: true, requestId: 'r1' }),
    verify_otp: (a) => (a.otp === '4321' ? { success: true, token: 'x', expiresInSeconds: 60 } : { success: false }),
    list_orders: () => [{ orderId: '1', username: 'u', confirmationNumber: 'c', documentCount: 1 }],
    dialog_open: () => null,
  });
}
