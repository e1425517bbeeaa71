import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { fakeCalls, type OpenOptions, openPage, type PageSession, type ReplyRule, signIn } from './support';

export { signIn, texts } from './support';
import type { HostCall } from '../src/lib/host/commands';

export const FOLDER = 'C:\\Shop\\Photos';

/** `count` search results spread over a few sub-folders, named so their order shows. */
export function makeResults(count: number): { name: string; path: string }[] {
  return Array.from({ length: count }, (_, i) => {
    const name = `IMG_${String(i + 1).padStart(4, '0')}.jpg`;
    return { name, path: `${FOLDER}\\${2020 + (i % 4)}\\${name}` };
  });
}

/**
 * Runs in the page after the fake host: gives every path its own small picture
 * (a portrait "photo" with the file name on it) so screenshots show which image
 * lands where. The fake host still records and times each call.
 */
function distinctImages(): void {
  const w = window as unknown as { __lumora_invoke: (c: string, a: Record<string, unknown>) => Promise<unknown> };
  const inner = w.__lumora_invoke;
  w.__lumora_invoke = async (command, args) => {
    const reply = await inner(command, args);
    const thumb = reply as { dataUrl?: unknown } | null;
    if (
      command !== 'read_image_thumbnail' ||
      typeof thumb?.dataUrl !== 'string' ||
      !thumb.dataUrl.startsWith('data:image/png')
    ) {
      return reply;
    }
    const path = String(args.path);
    const name = path.slice(Math.max(path.lastIndexOf('\\'), path.lastIndexOf('/')) + 1);
    let h = 0;
    for (const ch of path) h = (h * 31 + ch.charCodeAt(0)) >>> 0;
    const hue = h % 360;
    const svg =
      `<svg xmlns="http://www.w3.org/2000/svg" width="350" height="450" viewBox="0 0 350 450">` +
      `<rect width="350" height="450" fill="hsl(${hue},55%,72%)"/>` +
      `<circle cx="175" cy="170" r="80" fill="hsl(${hue},40%,45%)"/>` +
      `<rect x="75" y="270" width="200" height="180" rx="90" fill="hsl(${hue},40%,45%)"/>` +
      `<text x="175" y="40" font-size="28" text-anchor="middle" font-family="sans-serif" fill="#222">${name}</text>` +
      `</svg>`;
    return { dataUrl: 'data:image/svg+xml;base64,' + btoa(svg), width: 350, height: 450 };
  };
}

export interface PhotoOpenOptions extends OpenOptions {
  results?: number;
  replies?: Record<string, ReplyRule>;
  /** Keep the fake host's one-pixel image instead of a picture per path. */
  plainImages?: boolean;
}

/** A signed-in page on the PHOTO tab with a photo folder chosen. */
export async function openPhotoPage(opts: PhotoOpenOptions = {}): Promise<PageSession> {
  const results = makeResults(opts.results ?? 120);
  const s = await openPage({
    ...opts,
    go: false,
    storage: { 'lumora.selectedFolder': FOLDER, ...opts.storage },
    host: { replies: { search_images: { value: results }, ...opts.replies } },
  });
  if (!opts.plainImages) await s.context.addInitScript(distinctImages);
  await s.page.goto(s.url);
  await signIn(s.page);
  await s.page.locator('.search-bar').waitFor();
  return s;
}

export async function runSearch(page: Page, query = 'IMG'): Promise<void> {
  await page.locator('.search-field').fill(query);
  await page.locator('.search-field').press('Enter');
  await page.locator('.results-toolbar').waitFor();
  await expect.poll(() => page.locator('.empty').count()).toBe(0);
}

export async function pageStatus(page: Page): Promise<string> {
  return ((await page.locator('.page-status').textContent()) ?? '').replace(/\s+/g, ' ').trim();
}

export async function callArgs(page: Page, command: HostCall): Promise<Record<string, unknown>[]> {
  return (await fakeCalls(page, command)).map((c) => c.args);
}

/** Ids of the workspace tabs' panes, in order, and the one shown. */
export async function paneIds(page: Page): Promise<{ all: string[]; active: string[] }> {
  return page.evaluate(() => {
    const panes = [...document.querySelectorAll<HTMLElement>('.tab-pane')];
    return {
      all: panes.map((p) => p.dataset.tabId ?? ''),
      active: panes.filter((p) => !p.classList.contains('hidden')).map((p) => p.dataset.tabId ?? ''),
    };
  });
}

export function activePane(page: Page) {
  return page.locator('.tab-pane:not(.hidden)');
}

export async function openFirstImage(page: Page, name = 'IMG_0001.jpg'): Promise<void> {
  await page.locator('tr', { hasText: name }).getByRole('button', { name: 'Show' }).click();
  await activePane(page).locator('.image-view').waitFor();
}

export function dialog(page: Page) {
  return page.locator('.modal.print-dialog');
}

export function field(page: Page, label: string) {
  return dialog(page).getByLabel(label, { exact: true });
}

export async function fitInfo(page: Page): Promise<{ text: string; error: boolean }> {
  const el = dialog(page).locator('.fit-info');
  return {
    text: ((await el.textContent()) ?? '').trim(),
    error: ((await el.getAttribute('class')) ?? '').split(/\s+/).includes('fit-error'),
  };
}
