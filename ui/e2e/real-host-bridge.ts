import type { BrowserContext, Page } from 'playwright-core';

/**
 * The page's bridge to the test page host (tests/page-host): each call goes to
 * the real command dispatcher over loopback and resolves or rejects the way
 * the window's bridge does. Every call is kept with what came back, so a test
 * can hold the page's arguments and the host's replies side by side.
 */
export interface HostCall {
  command: string;
  args: Record<string, unknown>;
  /** Set once answered: the reply value, or the error text. */
  outcome?: { ok: true; value: unknown } | { ok: false; error: string };
}

export interface PageHost {
  url: string;
  token: string;
}

/** The page host of this run, or null when the test runs without one. */
export function pageHostFromEnv(): PageHost | null {
  const url = process.env.LUMORA_PAGE_HOST_URL;
  const token = process.env.LUMORA_PAGE_HOST_TOKEN;
  return url && token ? { url, token } : null;
}

/** Runs inside the page; it must stay self-contained: it is sent as source text. */
function bridgeScript(host: PageHost): void {
  const calls: HostCall[] = [];
  const w = window as unknown as Record<string, unknown>;
  w.__lumora_host_calls = calls;
  w.__lumora_invoke = async (command: string, args: Record<string, unknown> = {}) => {
    const call: HostCall = { command, args: JSON.parse(JSON.stringify(args ?? {})) };
    calls.push(call);
    const response = await fetch(new URL('__invoke/' + encodeURIComponent(command), host.url), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Lumora-Bridge': host.token },
      body: JSON.stringify(args ?? {}),
    });
    const text = await response.text();
    if (!response.ok) {
      call.outcome = { ok: false, error: text };
      throw text;
    }
    const value = response.headers.get('X-Lumora-Kind') === 'text' ? text : JSON.parse(text);
    call.outcome = { ok: true, value };
    return value;
  };
}

export async function installHostBridge(context: BrowserContext, host: PageHost): Promise<void> {
  await context.addInitScript(bridgeScript, host);
}

/** The calls the page made since its last load, in order. */
export async function hostCalls(page: Page, command?: string): Promise<HostCall[]> {
  const all = await page.evaluate(() => (window as unknown as { __lumora_host_calls: HostCall[] }).__lumora_host_calls);
  return command ? all.filter((c) => c.command === command) : all;
}

/** The one answered call of `command` since the last load; fails when there are more or none. */
export async function onlyCall(page: Page, command: string): Promise<HostCall> {
  const calls = await hostCalls(page, command);
  if (calls.length !== 1) throw new Error(`${calls.length} ${command} calls, expected one: ${JSON.stringify(calls)}`);
  return calls[0];
}

/** The reply value of an answered call; fails with the host's error text otherwise. */
export function replyOf(call: HostCall | undefined): unknown {
  if (!call?.outcome) throw new Error(`no answer yet: ${JSON.stringify(call)}`);
  if (!call.outcome.ok) throw new Error(`${call.command} failed: ${call.outcome.error}`);
  return call.outcome.value;
}

/** Calls that came back with an error, as [command, error text]. */
export function failures(calls: HostCall[]): Array<[string, string]> {
  return calls.flatMap((c) => (c.outcome && !c.outcome.ok ? [[c.command, c.outcome.error] as [string, string]] : []));
}
