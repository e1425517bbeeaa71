import { afterEach, describe, expect, it } from 'vitest';
import { openPage, type PageSession } from './support';

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

describe('built page', () => {
  it('loads with its document shape and reaches the fake host', async () => {
    s = await openPage();
    const { page } = s;
    expect(await page.locator('html').getAttribute('lang')).toBe('en');
    expect(await page.locator('link[rel="icon"]').getAttribute('href')).toBe('/favicon.png');
    expect(await page.evaluate(() => typeof window.__lumora_invoke)).toBe('function');
    expect(await page.evaluate(() => window.__lumora_invoke!('nope', {}).catch((e) => e))).toBe(
      'Command nope not found',
    );
    for (const p of ['/logo.png', '/favicon.png', '/fonts/Roboto-Bold.ttf', '/version.json']) {
      const r = await page.request.get(s.server.url + p);
      expect(r.status(), p).toBe(200);
    }
  });
});
