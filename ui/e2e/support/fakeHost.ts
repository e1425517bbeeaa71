import type { BrowserContext, Page } from 'playwright-core';
import type { HostArgs, HostCall } from '../../src/lib/host/commands';

/**
 * A fake host for browser tests: a test double of every page command and
 * `dialog_open`, injected before the page's scripts run as `window.__lumora_invoke`.
 *
 * Each command answers from a reply rule: `{ value }` resolves with the value,
 * `{ error }` rejects with the error text; `delayMs` holds the answer back
 * (`hold: true` holds it until `releaseHeld`). Commands without a rule use the
 * built-in defaults below. The saved session of `store_auth_token` /
 * `get_auth_token` / `clear_auth_token` and rule changes made with `setReply`
 * live in session storage, so they survive a reload like the real host's store.
 */
export interface ReplyRule {
  value?: unknown;
  error?: string;
  delayMs?: number;
  hold?: boolean;
}

export interface FakeHostConfig {
  /** A saved session that `get_auth_token` gives back from the start. */
  savedSession?: { token: string; expiryMs: number } | null;
  /** Reply rules by command name (or `dialog_open`). */
  replies?: Partial<Record<HostCall, ReplyRule>>;
}

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
}

export const TINY_PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

/** Runs inside the page. It must stay self-contained: it is sent as source text. */
function pageScript(arg: { config: FakeHostConfig; tinyPng: string }): void {
  const SESSION_KEY = '__lumora_fake_session';
  const RULES_KEY = '__lumora_fake_rules';
  const w = window as unknown as Record<string, unknown>;

  const ss = window.sessionStorage;
  if (ss.getItem('__lumora_fake_started') === null) {
    ss.setItem('__lumora_fake_started', '1');
    if (arg.config.savedSession) ss.setItem(SESSION_KEY, JSON.stringify(arg.config.savedSession));
    ss.setItem(RULES_KEY, JSON.stringify(arg.config.replies ?? {}));
  }
  const rules = (): Record<string, ReplyRule> => JSON.parse(ss.getItem(RULES_KEY) ?? '{}');

  const calls: RecordedCall[] = [];
  const held: Array<() => void> = [];

  // Typed by the page's command map, so a command added there must get a default here.
  const defaults: { [C in HostCall]: (a: HostArgs<C>) => unknown } = {
    search_images: () => [],
    read_image_as_data_url: () => arg.tinyPng,
    read_image_thumbnail: () => ({ dataUrl: arg.tinyPng, width: 1, height: 1 }),
    print_sheet: () => null,
    print_qr: () => null,
    store_auth_token: (a) => {
      ss.setItem(SESSION_KEY, JSON.stringify({ token: a.token, expiryMs: a.expiryMs }));
      return null;
    },
    get_auth_token: () => {
      const s = ss.getItem(SESSION_KEY);
      return s === null ? null : JSON.parse(s);
    },
    clear_auth_token: () => {
      ss.removeItem(SESSION_KEY);
      return null;
    },
    list_printers: () => ['Front Desk Printer', 'Photo Printer'],
    // The print commands answer null by default (a route without a job); a
    // job that is followed has printed, and no printer says what paper it takes.
    print_job_status: () => ({
      state: 'completed',
      reasons: [],
      printerState: 'idle',
      printerReasons: [],
      message: '',
    }),
    printer_capabilities: () => ({ papers: [], defaultPaper: '', color: null }),
    send_otp: () => ({ success: true, requestId: 'req-1', message: 'OTP sent' }),
    verify_otp: () => ({ success: true, token: 'token-1', expiresInSeconds: 3600 }),
    list_orders: () => [],
    list_documents: () => [],
    mark_consumed: () => ({ success: true }),
    print_document: () => ({ success: true }),
    fetch_qr_code: () => arg.tinyPng,
    dialog_open: () => null,
  };

  w.__lumora_calls = calls;
  w.__lumora_fake = {
    releaseHeld: () => held.splice(0).forEach((r) => r()),
    setReply: (command: string, rule: ReplyRule | null) => {
      const r = rules();
      if (rule === null) delete r[command];
      else r[command] = rule;
      ss.setItem(RULES_KEY, JSON.stringify(r));
    },
    setSavedSession: (s: { token: string; expiryMs: number } | null) => {
      if (s === null) ss.removeItem(SESSION_KEY);
      else ss.setItem(SESSION_KEY, JSON.stringify(s));
    },
  };

  w.__lumora_invoke = async (command: string, args: Record<string, unknown> = {}) => {
    calls.push({ command, args: JSON.parse(JSON.stringify(args ?? {})) });
    const rule = rules()[command];
    if (rule?.hold) await new Promise<void>((r) => held.push(r));
    if (rule?.delayMs) await new Promise((r) => setTimeout(r, rule.delayMs));
    if (rule && 'error' in rule && rule.error !== undefined) throw rule.error;
    if (rule && 'value' in rule) return rule.value === undefined ? null : rule.value;
    const d = (defaults as unknown as Record<string, ((a: Record<string, unknown>) => unknown) | undefined>)[command];
    if (!d) throw `Command ${command} not found`;
    return d(args ?? {});
  };
}

/** Injects the fake host into every page of the context (before each load). */
export async function installFakeHost(target: BrowserContext | Page, config: FakeHostConfig = {}): Promise<void> {
  await target.addInitScript(pageScript, { config, tinyPng: TINY_PNG });
}

/** The calls the page made since its last load, in order. */
export async function fakeCalls(page: Page, command?: HostCall): Promise<RecordedCall[]> {
  const all = await page.evaluate(() => (window as unknown as { __lumora_calls: RecordedCall[] }).__lumora_calls);
  return command ? all.filter((c) => c.command === command) : all;
}

/** Changes a reply rule from now on (kept across reloads); null restores the default. */
export async function setReply(page: Page, command: HostCall, rule: ReplyRule | null): Promise<void> {
  await page.evaluate(
    ([c, r]) =>
      (window as unknown as { __lumora_fake: { setReply(c: string, r: unknown): void } }).__lumora_fake.setReply(
        c as string,
        r,
      ),
    [command, rule] as const,
  );
}

/** Releases every call held by a `hold: true` rule. */
export async function releaseHeld(page: Page): Promise<void> {
  await page.evaluate(() =>
    (window as unknown as { __lumora_fake: { releaseHeld(): void } }).__lumora_fake.releaseHeld(),
  );
}

/** Sets local storage before the page's scripts run: for seeding stored settings. */
export async function seedLocalStorage(target: BrowserContext | Page, entries: Record<string, string>): Promise<void> {
  await target.addInitScript((e: Record<string, string>) => {
    if (sessionStorage.getItem('__lumora_seeded') !== null) return;
    sessionStorage.setItem('__lumora_seeded', '1');
    for (const [k, v] of Object.entries(e)) localStorage.setItem(k, v);
  }, entries);
}

/** All `lumora.*` entries of local storage. */
export async function lumoraStorage(page: Page): Promise<Record<string, string>> {
  return page.evaluate(() => {
    const out: Record<string, string> = {};
    for (let i = 0; i < localStorage.length; i++) {
      const k = localStorage.key(i)!;
      if (k.startsWith('lumora.')) out[k] = localStorage.getItem(k)!;
    }
    return out;
  });
}
