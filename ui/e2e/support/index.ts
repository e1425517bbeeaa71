import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { launchBrowser, type LaunchOptions, type TestBrowser } from './browser';
import { installFakeHost, seedLocalStorage, type FakeHostConfig } from './fakeHost';
import { startServer, type StaticServer } from './server';

export * from './browser';
export * from './fakeHost';
export * from './server';

export interface PageSession extends TestBrowser {
  server: StaticServer;
  url: string;
}

export interface OpenOptions extends LaunchOptions {
  host?: FakeHostConfig;
  /** `lumora.*` entries placed in local storage before the first load. */
  storage?: Record<string, string>;
  /** Install Playwright's fake clock at this instant before loading (ms since the epoch). */
  clockAt?: number;
  /**
   * With `clockAt`: the clock stands at `clockAt` + PAUSE_OFFSET_MS from the
   * first load on, and moves only through `page.clock.runFor`.
   */
  pauseClock?: boolean;
  /** Navigate at once (default true). */
  go?: boolean;
}

export const PAUSE_OFFSET_MS = 2_000;

/**
 * One test's browser: a static server for the built page, a fresh Chromium
 * profile, the fake host and seeded storage, and the page loaded.
 */
export async function openPage(opts: OpenOptions = {}): Promise<PageSession> {
  const server = await startServer();
  const b = await launchBrowser(opts);
  await installFakeHost(b.context, opts.host);
  if (opts.storage) await seedLocalStorage(b.context, opts.storage);
  if (opts.clockAt !== undefined) {
    await b.page.clock.install({ time: opts.clockAt });
    // Paused before the page loads: a slow load must not carry the clock past
    // the pause point.
    if (opts.pauseClock) await b.page.clock.pauseAt(opts.clockAt + PAUSE_OFFSET_MS);
  }
  if (opts.go !== false) await b.page.goto(server.url + '/');
  return {
    ...b,
    server,
    url: server.url + '/',
    close: async () => {
      await b.close();
      await server.close();
    },
  };
}

/** Today's date in UTC (YYYY-MM-DD), as the page computes it, for a given instant. */
export function utcDate(ms: number = Date.now()): string {
  return new Date(ms).toISOString().slice(0, 10);
}

/** Text of an element, trimmed, with runs of white space collapsed. */
export async function textOf(page: Page, selector: string): Promise<string> {
  return ((await page.locator(selector).first().textContent()) ?? '').replace(/\s+/g, ' ').trim();
}

/** How long a poll waits for the page: generous, as the test machines are shared. */
export const POLL = { timeout: 10_000 };

/** Text of every match, white space collapsed. */
export async function texts(page: Page, selector: string): Promise<string[]> {
  const all = await page.locator(selector).allTextContents();
  return all.map((t) => t.replace(/\s+/g, ' ').trim());
}

/** Signs in through the Vendor ID and one-time password steps with the fake host's defaults. */
export async function signIn(page: Page, vendorId = 'AB-CD-1234'): Promise<void> {
  await page.locator('.phone-input').fill(vendorId);
  await page.getByRole('button', { name: 'Send OTP' }).click();
  await page.locator('.otp-box').first().waitFor();
  await expect.poll(() => page.evaluate(() => document.activeElement?.className ?? ''), POLL).toContain('otp-box');
  await page.keyboard.type('1234');
  await page.getByRole('button', { name: 'Logout' }).waitFor();
}
