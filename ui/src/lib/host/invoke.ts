import type { HostArgs, HostCall, HostReply } from './commands';

/**
 * The bridge the host injects before the page's scripts run. It resolves with
 * the command's reply and rejects with the error text. Browser tests replace it
 * with a fake host.
 */
export type HostBridge = (command: string, args: Record<string, unknown>, options?: InvokeOptions) => Promise<unknown>;

export interface InvokeOptions {
  headers?: Record<string, string>;
}

declare global {
  interface Window {
    __lumora_invoke?: HostBridge;
  }
}

export const NO_HOST_TEXT = 'The application host is not available.';

/** A call without arguments may leave out its empty record. */
type CallParams<C extends HostCall> = keyof HostArgs<C> extends never
  ? [args?: HostArgs<C>, options?: InvokeOptions]
  : [args: HostArgs<C>, options?: InvokeOptions];

/**
 * The page's one way to reach the host. State modules call it; components never do.
 */
export async function invoke<C extends HostCall>(command: C, ...[args, options]: CallParams<C>): Promise<HostReply<C>> {
  const bridge = typeof window === 'undefined' ? undefined : window.__lumora_invoke;
  if (typeof bridge !== 'function') throw NO_HOST_TEXT;
  const record = (args ?? {}) as Record<string, unknown>;
  return (await (options === undefined ? bridge(command, record) : bridge(command, record, options))) as HostReply<C>;
}

/** The text form of a failed call, as the views show it in their error lines. */
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object') {
    const m = (e as { message?: unknown }).message;
    if (typeof m === 'string') return m;
    try {
      return JSON.stringify(e);
    } catch {
      /* fall through */
    }
  }
  return String(e);
}
