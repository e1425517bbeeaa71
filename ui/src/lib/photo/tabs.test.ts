import { describe, expect, it } from 'vitest';
import { closeTab, findImageTab, initialTabs, searchPlaceholder, type WorkspaceTab } from './tabs';

const image = (path: string): WorkspaceTab => ({
  id: `image-${path}`,
  type: 'image',
  title: path,
  path,
  dataUrl: 'd',
  side: 256,
  width: 4,
  height: 3,
});
const preview = (ms: number): WorkspaceTab => ({
  id: `preview-${ms}`,
  type: 'preview',
  title: 'Print Preview',
  dataUrl: 'd',
  settings: {} as never,
});
const tabs = [...initialTabs(), image('/a.jpg'), preview(1), image('/b.jpg')];
const ids = (list: WorkspaceTab[]) => list.map((t) => t.id);

describe('closing tabs', () => {
  it.each([
    ['the active tab hands over to the one before it', 'preview-1', 'preview-1', 'image-/a.jpg'],
    ['the first image tab hands over to the search tab', 'image-/a.jpg', 'image-/a.jpg', 'search'],
    ['an inactive tab leaves the active one alone', 'image-/b.jpg', 'image-/a.jpg', 'image-/b.jpg'],
    ['the last tab hands over to the one before it', 'image-/b.jpg', 'image-/b.jpg', 'preview-1'],
  ])('%s', (_name, active, closing, expectedActive) => {
    const out = closeTab(tabs, active, closing);
    expect(ids(out.tabs)).toEqual(ids(tabs).filter((id) => id !== closing));
    expect(out.activeId).toBe(expectedActive);
  });

  it('never closes the search tab', () => {
    expect(closeTab(tabs, 'search', 'search')).toEqual({ tabs, activeId: 'search' });
  });

  it('finds an open image by path', () => {
    expect(findImageTab(tabs, '/b.jpg')?.id).toBe('image-/b.jpg');
    expect(findImageTab(tabs, '/c.jpg')).toBeUndefined();
  });
});

describe('search placeholder', () => {
  it.each([
    [null, 'Select a folder first'],
    ['', 'Select a folder first'],
    ['C:\\Shop\\Photos', 'Search Photos in Photos'],
    ['/srv/shop/photos', 'Search Photos in photos'],
    ['D:\\', 'Search Photos in '],
    ['C:\\Shop/mixed', 'Search Photos in mixed'],
  ])('%j', (folder, text) => {
    expect(searchPlaceholder(folder)).toBe(text);
  });
});
