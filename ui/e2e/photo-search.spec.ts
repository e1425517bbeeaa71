import { afterEach, describe, expect, it } from 'vitest';
import { fakeCalls, lumoraStorage, releaseHeld, setReply, type PageSession } from './support';
import {
  FOLDER,
  activePane,
  callArgs,
  makeResults,
  openFirstImage,
  openPhotoPage,
  pageStatus,
  paneIds,
  runSearch,
  texts,
} from './photo-support';

let s: PageSession | undefined;
afterEach(async () => {
  await s?.close();
  s = undefined;
});

const results = makeResults(120);
const names = (from: number, to: number) => results.slice(from, to).map((r) => r.name);

describe('photo search', () => {
  it('searches the folder as typed and refuses blank queries', async () => {
    s = await openPhotoPage();
    const { page } = s;
    const input = page.locator('.search-field');
    const button = page.locator('.search-button');
    expect(await input.getAttribute('placeholder')).toBe('Search Photos in Photos');
    expect(await page.locator('.tab-bar').count()).toBe(0);

    await input.fill('   ');
    expect(await button.isDisabled()).toBe(true);
    await input.press('Enter');
    expect(await fakeCalls(page, 'search_images')).toEqual([]);

    // The query goes out untrimmed; while it runs, field and button are disabled.
    await setReply(page, 'search_images', { value: results, hold: true });
    await input.fill(' IMG ');
    await button.click();
    await page.locator('.empty', { hasText: 'Searching...' }).waitFor();
    expect(await texts(page, '.search-button')).toEqual(['Searching...']);
    expect(await input.isDisabled()).toBe(true);
    expect(await page.locator('.clear-button').isDisabled()).toBe(true);
    expect(await page.locator('.pagination').count()).toBe(0);
    await releaseHeld(page);
    await page.locator('.results-table').waitFor();
    expect(await callArgs(page, 'search_images')).toEqual([{ folder: FOLDER, query: ' IMG ' }]);
    expect(await texts(page, '.tab-label')).toEqual(['Search']);

    // A failed search keeps what was found before and says nothing.
    await setReply(page, 'search_images', { error: 'The folder cannot be read.' });
    await input.press('Enter');
    await expect.poll(async () => (await fakeCalls(page, 'search_images')).length).toBe(2);
    await page.locator('.results-table').waitFor();
    expect(await page.locator('.results-table tbody tr').count()).toBe(50);
    expect(await page.getByText('The folder cannot be read.').count()).toBe(0);

    // Clear empties the query and the results; with no other tab the tab bar goes too.
    await page.locator('.clear-button').click();
    expect(await input.inputValue()).toBe('');
    expect(await page.locator('.tab-bar').count()).toBe(0);
    expect(await page.locator('.results-toolbar').count()).toBe(0);
    expect(await page.locator('.clear-button').isDisabled()).toBe(true);
  });

  it('pages through 120 results as a table and as a grid', async () => {
    s = await openPhotoPage();
    const { page } = s;
    await runSearch(page);

    // Table: 50 a page.
    expect(await texts(page, '.results-table th')).toEqual(['Name', 'Location', '']);
    expect(await pageStatus(page)).toBe('Page 1 of 3');
    expect(await page.getByRole('button', { name: 'Previous page' }).isDisabled()).toBe(true);
    expect(await texts(page, '.results-table td.name')).toEqual(names(0, 50));
    expect(await texts(page, '.results-table td.location')).toEqual(results.slice(0, 50).map((r) => r.path));
    await page.getByRole('button', { name: 'Next page' }).click();
    expect(await pageStatus(page)).toBe('Page 2 of 3');
    expect(await texts(page, '.results-table td.name')).toEqual(names(50, 100));
    await page.getByRole('button', { name: 'Next page' }).click();
    expect(await pageStatus(page)).toBe('Page 3 of 3');
    expect(await texts(page, '.results-table td.name')).toEqual(names(100, 120));
    expect(await page.getByRole('button', { name: 'Next page' }).isDisabled()).toBe(true);
    await page.getByRole('button', { name: 'Previous page' }).click();
    expect(await pageStatus(page)).toBe('Page 2 of 3');
    // The table never loads images.
    expect(await fakeCalls(page, 'read_image_thumbnail')).toEqual([]);

    // Grid: 25 a page, back to page 1, the mode remembered.
    await page.getByRole('button', { name: 'Grid' }).click();
    expect(await page.locator('.view-toggle button.selected').textContent()).toContain('Grid');
    await expect.poll(() => pageStatus(page)).toBe('Page 1 of 5');
    expect(await texts(page, '.grid-item .grid-name')).toEqual(names(0, 25));
    expect((await lumoraStorage(page))['lumora.viewMode']).toBe('grid');
    for (let p = 2; p <= 5; p++) {
      await page.getByRole('button', { name: 'Next page' }).click();
      await expect.poll(() => pageStatus(page)).toBe(`Page ${p} of 5`);
      expect(await texts(page, '.grid-item .grid-name')).toEqual(names((p - 1) * 25, Math.min(p * 25, 120)));
    }
    expect(await page.getByRole('button', { name: 'Next page' }).isDisabled()).toBe(true);

    // Back in table view the page starts over at 1 of 3.
    await page.getByRole('button', { name: 'Table' }).click();
    expect(await pageStatus(page)).toBe('Page 1 of 3');
    expect((await lumoraStorage(page))['lumora.viewMode']).toBe('table');
  });

  it('loads each thumbnail once, only for the page shown, with placeholders and a spinner meanwhile', async () => {
    s = await openPhotoPage({ storage: { 'lumora.viewMode': 'grid' } });
    const { page } = s;
    await setReply(page, 'read_image_thumbnail', {
      value: { dataUrl: 'data:image/png;base64,iVBORw0KGgo=', width: 1, height: 1 },
      hold: true,
    });
    await runSearch(page);

    // The stored mode is taken at start: the grid shows at once, its images on the way.
    expect(await page.locator('.view-toggle button.selected').textContent()).toContain('Grid');
    await expect.poll(async () => (await fakeCalls(page, 'read_image_thumbnail')).length).toBe(25);
    expect(await page.locator('.thumb-placeholder').count()).toBe(25);
    expect(await page.locator('.page-status .spinner').count()).toBe(1);
    expect(await pageStatus(page)).toBe('');
    // A page shown again while its images are still on the way asks for none of them again.
    await page.getByRole('button', { name: 'Next page' }).click();
    await page.getByRole('button', { name: 'Previous page' }).click();
    await expect.poll(async () => (await fakeCalls(page, 'read_image_thumbnail')).length).toBe(50);

    await setReply(page, 'read_image_thumbnail', null);
    await releaseHeld(page);
    await expect.poll(() => page.locator('.grid-item img.thumb').count()).toBe(25);
    expect(await pageStatus(page)).toBe('Page 1 of 5');
    expect(await page.locator('.grid-item img.thumb').first().getAttribute('alt')).toBe('IMG_0001.jpg');

    for (let p = 2; p <= 5; p++) {
      await page.getByRole('button', { name: 'Next page' }).click();
      await expect.poll(() => pageStatus(page)).toBe(`Page ${p} of 5`);
    }
    // Every way back: table and grid again, earlier pages again, a new search with the same list.
    await page.getByRole('button', { name: 'Table' }).click();
    await page.getByRole('button', { name: 'Grid' }).click();
    await page.getByRole('button', { name: 'Next page' }).click();
    await runSearch(page, 'IMG_');
    await expect.poll(() => pageStatus(page)).toBe('Page 1 of 5');

    const reads = await callArgs(page, 'read_image_thumbnail');
    expect(reads).toHaveLength(120);
    expect(new Set(reads.map((a) => a.path))).toEqual(new Set(results.map((r) => r.path)));
    // Tiles ask for small versions only: 120 px at twice the density.
    expect(new Set(reads.map((a) => a.maxSide))).toEqual(new Set([256]));
    expect(await fakeCalls(page, 'read_image_as_data_url')).toEqual([]);

    // Opening a result shown in the grid shows its thumbnail at once and asks
    // for one version the size of the pane, never the whole file.
    await page.locator('.grid-item', { hasText: 'IMG_0003.jpg' }).click();
    await activePane(page).locator('.image-view').waitFor();
    await expect.poll(async () => (await callArgs(page, 'read_image_thumbnail')).length).toBe(121);
    const opened = (await callArgs(page, 'read_image_thumbnail'))[120];
    expect(opened.path).toBe(results[2].path);
    expect(opened.maxSide).toBeGreaterThan(256);
    expect(opened.maxSide).toBeLessThanOrEqual(2048);
  });

  it('opens a photo once however often it is shown, and hands over to the tab before when closed', async () => {
    s = await openPhotoPage();
    const { page } = s;
    await runSearch(page);

    await openFirstImage(page);
    expect(await texts(page, '.tab-label')).toEqual(['Search', 'IMG_0001.jpg']);
    // The search tab cannot be closed; every other tab can.
    expect(await texts(page, '.tab-close')).toEqual(['×']);
    expect(await page.locator('.tab.active').textContent()).toContain('IMG_0001.jpg');
    const image = activePane(page).locator('img.full-preview');
    expect(await image.getAttribute('alt')).toBe('IMG_0001.jpg');
    expect(await image.getAttribute('src')).toMatch(/^data:image\//);
    expect(await activePane(page).getByRole('button', { name: 'Print' }).count()).toBe(1);

    // Show it again from the results: the same tab comes forward, nothing is loaded.
    await page.locator('.tab', { hasText: 'Search' }).locator('.tab-label').click();
    expect((await paneIds(page)).active).toEqual(['search']);
    await openFirstImage(page);
    expect(await texts(page, '.tab-label')).toEqual(['Search', 'IMG_0001.jpg']);
    expect((await paneIds(page)).active).toEqual([`image-${results[0].path}`]);
    expect((await callArgs(page, 'read_image_thumbnail')).map((a) => a.path)).toEqual([results[0].path]);

    // A second photo; then closing tabs.
    await page.locator('.tab', { hasText: 'Search' }).locator('.tab-label').click();
    await openFirstImage(page, 'IMG_0002.jpg');
    const ids = ['search', `image-${results[0].path}`, `image-${results[1].path}`];
    expect((await paneIds(page)).all).toEqual(ids);
    // Closing an inactive tab leaves the active one alone.
    await page.locator('.tab', { hasText: 'IMG_0001.jpg' }).locator('.tab-close').click();
    expect(await paneIds(page)).toEqual({ all: [ids[0], ids[2]], active: [ids[2]] });
    // Closing the active tab activates the one before it.
    await page.locator('.tab', { hasText: 'IMG_0002.jpg' }).locator('.tab-close').click();
    expect(await paneIds(page)).toEqual({ all: ['search'], active: ['search'] });
    expect(await page.locator('.results-table').isVisible()).toBe(true);
  });

  it('keeps image tabs through Clear, a failed load and a search that finds nothing', async () => {
    s = await openPhotoPage();
    const { page } = s;
    await runSearch(page);
    await openFirstImage(page);

    // A load that fails adds no tab.
    await page.locator('.tab', { hasText: 'Search' }).locator('.tab-label').click();
    await setReply(page, 'read_image_thumbnail', { error: 'The file cannot be read.' });
    await page.locator('tr', { hasText: 'IMG_0005.jpg' }).getByRole('button', { name: 'Show' }).click();
    await expect.poll(async () => (await fakeCalls(page, 'read_image_thumbnail')).length).toBe(2);
    expect(await texts(page, '.tab-label')).toEqual(['Search', 'IMG_0001.jpg']);
    expect((await paneIds(page)).active).toEqual(['search']);

    // Clear: the search label leaves the tab bar, the image tab stays, the content area is empty.
    await page.locator('.clear-button').click();
    expect(await texts(page, '.tab-label')).toEqual(['IMG_0001.jpg']);
    expect(await activePane(page).evaluate((el) => el.children.length)).toBe(0);

    // A search that finds nothing shows nothing, and the image tab stays.
    await setReply(page, 'search_images', { value: [] });
    await page.locator('.search-field').fill('nothing');
    await page.locator('.search-field').press('Enter');
    await expect.poll(async () => (await fakeCalls(page, 'search_images')).length).toBe(2);
    await expect.poll(() => page.locator('.search-button').isDisabled()).toBe(false);
    expect(await texts(page, '.tab-label')).toEqual(['IMG_0001.jpg']);
    expect(await page.locator('.results-toolbar').count()).toBe(0);
  });

  it('says when there is no folder to search', async () => {
    s = await openPhotoPage({ storage: { 'lumora.selectedFolder': '' } });
    const { page } = s;
    expect(await page.locator('.search-field').getAttribute('placeholder')).toBe('Select a folder first');
    expect(await page.locator('.search-field').isDisabled()).toBe(true);
    expect(await page.locator('.search-button').isDisabled()).toBe(true);
  });
});
