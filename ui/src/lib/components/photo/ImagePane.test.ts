import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from '@testing-library/svelte';
import ImagePane from './ImagePane.svelte';
import { FakeHost } from '../../host/fake';
import { ManualClock, resetClock, useClock } from '../../state/clock';
import { VIEW_RESIZE_SETTLE_MS } from '../../state/photo/search.svelte';
import { workspace } from '../../state/photo/tabs.svelte';
import { flush } from '../../state/testing';
import { initialTabs, type ImageTab } from '../../photo/tabs';

/** jsdom lays nothing out: the test says how wide the pane has become. */
class FakeResizeObserver {
  static current: FakeResizeObserver | null = null;
  constructor(private readonly callback: ResizeObserverCallback) {
    FakeResizeObserver.current = this;
  }
  observe(): void {}
  disconnect(): void {
    if (FakeResizeObserver.current === this) FakeResizeObserver.current = null;
  }
  unobserve(): void {}
  resize(width: number): void {
    const entry = { contentRect: { width, height: 600 } } as ResizeObserverEntry;
    this.callback([entry], this as unknown as ResizeObserver);
  }
}

const resize = (width: number) => FakeResizeObserver.current!.resize(width);

let clock: ManualClock;
let host: FakeHost;
/** Replies to read_image_thumbnail held back until the test releases them, in order. */
let pending: { maxSide: number; release: (ok: boolean) => void }[];

// A panorama: as wide as the pane lets it be, so the pane's width decides the side asked for.
const WIDE = [9000, 1000] as const;

/** Opens an image tab showing a version made for `side`, of an original `width` × `height`. */
function openTab(side: number, [width, height]: readonly [number, number] = WIDE) {
  workspace.tabs.push({
    id: 'image-/photos/a.jpg',
    type: 'image',
    title: 'a.jpg',
    path: '/photos/a.jpg',
    dataUrl: `data:image/jpeg;base64,${side}`,
    side,
    width,
    height,
  });
  const tab = workspace.tabs[1] as ImageTab;
  const { container } = render(ImagePane, { tab });
  const shown = () => container.querySelector('img.full-preview')!.getAttribute('src');
  return { tab, shown };
}

const asked = () => host.callsOf('read_image_thumbnail').map((c) => c.maxSide);

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  clock = new ManualClock();
  useClock(clock);
  workspace.tabs = initialTabs();
  pending = [];
  host = new FakeHost({
    read_image_thumbnail: (a) =>
      new Promise((resolve, reject) =>
        pending.push({
          maxSide: a.maxSide,
          release: (ok) =>
            ok
              ? resolve({ dataUrl: `data:image/jpeg;base64,${a.maxSide}`, width: WIDE[0], height: WIDE[1] })
              : reject('The image is damaged'),
        }),
      ),
  }).install();
});

afterEach(async () => {
  // Loads left open would keep the photo marked as loading for the next test.
  for (const p of pending) p.release(false);
  await flush();
  vi.unstubAllGlobals();
  resetClock();
});

describe('the image view follows its pane', () => {
  it('asks once for a larger version after a resize settles, showing the current one meanwhile', async () => {
    const { tab, shown } = openTab(1024);
    // Dragging the window's edge: many sizes in quick succession.
    for (const width of [1100, 1300, 1500, 1700]) {
      resize(width);
      clock.advance(VIEW_RESIZE_SETTLE_MS - 1);
    }
    expect(asked()).toEqual([]);
    clock.advance(1);
    expect(asked()).toEqual([1700]);
    await flush();
    expect(shown()).toBe('data:image/jpeg;base64,1024');

    pending[0].release(true);
    await flush();
    expect(shown()).toBe('data:image/jpeg;base64,1700');
    expect(tab.side).toBe(1700);
    // The pane that asked is now filled: the same width asks nothing more.
    resize(1700);
    clock.advance(VIEW_RESIZE_SETTLE_MS);
    expect(asked()).toEqual([1700]);
  });

  it.each([
    ['a pane that shrinks', 1024, WIDE, 600],
    ['a pane the version already fills', 1024, WIDE, 1024],
    ['a photo already shown whole', 1024, [900, 100], 1800],
    ['a version the size of the largest the view asks for', 2048, WIDE, 3000],
    // Held by the pane's 512-pixel height, however wide the pane grows.
    ['a portrait photo in a wider pane', 512, [4000, 6000], 1800],
  ] as const)('asks nothing for %s', async (_name, side, original, paneWidth) => {
    openTab(side, original);
    resize(paneWidth);
    clock.advance(VIEW_RESIZE_SETTLE_MS * 2);
    await flush();
    expect(asked()).toEqual([]);
  });

  it('counts device pixels, not layout pixels', async () => {
    vi.stubGlobal('devicePixelRatio', 2);
    openTab(1024);
    resize(800);
    clock.advance(VIEW_RESIZE_SETTLE_MS);
    expect(asked()).toEqual([1600]);
  });

  it('a pane that grows again while a version is on its way gets one more request after it, not beside it', async () => {
    const { shown } = openTab(1024);
    resize(1300);
    clock.advance(VIEW_RESIZE_SETTLE_MS);
    resize(1900);
    clock.advance(VIEW_RESIZE_SETTLE_MS);
    expect(asked()).toEqual([1300]);

    pending[0].release(true);
    await flush();
    expect(shown()).toBe('data:image/jpeg;base64,1300');
    expect(asked()).toEqual([1300, 1900]);
    pending[1].release(true);
    await flush();
    expect(shown()).toBe('data:image/jpeg;base64,1900');
  });

  it('a failed load keeps the picture, and a later resize tries again', async () => {
    const { shown } = openTab(1024);
    resize(1500);
    clock.advance(VIEW_RESIZE_SETTLE_MS);
    pending[0].release(false);
    await flush();
    expect(shown()).toBe('data:image/jpeg;base64,1024');

    resize(1600);
    clock.advance(VIEW_RESIZE_SETTLE_MS);
    expect(asked()).toEqual([1500, 1600]);
  });

  it('a tab closed before the pane settles asks nothing', async () => {
    openTab(1024);
    resize(1500);
    workspace.tabs = initialTabs();
    clock.advance(VIEW_RESIZE_SETTLE_MS);
    await flush();
    expect(asked()).toEqual([]);
  });
});
