import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

export const CHROMIUM = process.env.LUMORA_CHROMIUM ?? '/usr/bin/chromium';

/** The exact flags every test browser runs with (Debian's Chromium, never a downloaded one). */
export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-sync',
];

export interface TestBrowser {
  context: BrowserContext;
  page: Page;
  close(): Promise<void>;
}

export interface LaunchOptions {
  colorScheme?: 'light' | 'dark';
  viewport?: { width: number; height: number };
}

// One browser process per test file (closed by the setup file's afterAll);
// each test gets a context of its own, which starts with empty storage as a
// fresh profile would. Starting Chromium costs about a second; a context, a
// few milliseconds.
let shared: Promise<Browser> | undefined;

function browser(): Promise<Browser> {
  shared ??= chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS, headless: true });
  return shared;
}

export async function closeSharedBrowser(): Promise<void> {
  const running = shared;
  shared = undefined;
  if (running) await (await running).close();
}

/** A fresh browser context, so local storage and cookies start empty. */
export async function launchBrowser(opts: LaunchOptions = {}): Promise<TestBrowser> {
  const context = await (
    await browser()
  ).newContext({
    viewport: opts.viewport ?? { width: 800, height: 600 },
    colorScheme: opts.colorScheme ?? 'light',
  });
  const page = await context.newPage();
  return { context, page, close: () => context.close() };
}
