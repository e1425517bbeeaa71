import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../../host/fake';
import { ManualClock, resetClock, useClock } from '../clock';
import { defaultPresets } from '../presets';
import { settle } from '../testing';

async function loadWorkspace() {
  return {
    ...(await import('./search.svelte')),
    ...(await import('./tabs.svelte')),
    ...(await import('./printDialog.svelte')),
    ...(await import('../printers.svelte')),
    ...(await import('../presets.svelte')),
  };
}
type PhotoModule = Awaited<ReturnType<typeof loadWorkspace>>;

let m: PhotoModule;
let host: FakeHost;
let clock: ManualClock;

const RESULTS = Array.from({ length: 30 }, (_, i) => ({ name: `p${i}.jpg`, path: `/photos/p${i}.jpg` }));

beforeEach(async () => {
  localStorage.clear();
  clock = new ManualClock();
  useClock(clock);
  host = new FakeHost({
    search_images: () => RESULTS,
    // A version of the photo, tagged with the size asked for; originals are 3000 × 2000.
    read_image_thumbnail: (a) => ({
      dataUrl: `data:image/jpeg;base64,${btoa(`${a.path}@${a.maxSide}`)}`,
      width: 3000,
      height: 2000,
    }),
    print_sheet: () => null,
  }).install();
  // A fresh workspace for every test: its state lives for the whole page otherwise.
  vi.resetModules();
  (await import('../settings.svelte')).enableWriteBack();
  m = await loadWorkspace();
  m.printers.names = ['Front', 'Back'];
  m.printers.chosen = 'Front';
  m.presets.paper = defaultPresets('paper');
  m.presets.photo = defaultPresets('photo');
  m.photoSearch.folder = '/photos';
});

afterEach(() => {
  resetClock();
});

async function searchAll(): Promise<void> {
  m.photoSearch.query = 'p';
  await m.search();
}

describe('search and results', () => {
  it('a new folder drops the results and thumbnails but keeps query, tabs and the stored folder in step', async () => {
    await searchAll();
    m.setViewMode('grid');
    m.nextPage();
    expect(m.photoSearch.page).toBe(2);
    m.loadVisibleThumbnails();
    await settle();
    await m.openResult(RESULTS[26]);
    expect(m.photoSearch.thumbnails.size).toBe(5);

    m.changePhotoFolder('/other');
    expect(m.photoSearch.results).toEqual([]);
    expect(m.photoSearch.thumbnails.size).toBe(0);
    expect(m.photoSearch.page).toBe(1);
    expect(m.photoSearch.query).toBe('p');
    expect(m.workspace.tabs.map((t) => t.id)).toEqual(['search', 'image-/photos/p26.jpg']);
    expect(localStorage.getItem('lumora.selectedFolder')).toBe('/other');
    m.changePhotoFolder('');
    expect(m.photoSearch.folder).toBeNull();
    expect(localStorage.getItem('lumora.selectedFolder')).toBeNull();
  });

  it('a load that ends after the folder changed still enters its image under its own path', async () => {
    let release!: () => void;
    host.on(
      'read_image_thumbnail',
      (a) => new Promise((r) => (release = () => r({ dataUrl: `data:${a.path}`, width: 4, height: 3 }))),
    );
    await searchAll();
    m.setViewMode('grid');
    m.photoSearch.results = [RESULTS[0]];
    m.loadVisibleThumbnails();
    m.changePhotoFolder('/other');
    release();
    await settle();
    expect(m.photoSearch.thumbnails.get('/photos/p0.jpg')).toEqual({
      dataUrl: 'data:/photos/p0.jpg',
      width: 4,
      height: 3,
    });
  });

  it('a failed thumbnail is asked for again only when its page is shown again', async () => {
    host.on('read_image_thumbnail', () => {
      throw 'unreadable';
    });
    await searchAll();
    m.setViewMode('grid');
    m.loadVisibleThumbnails();
    await settle();
    expect(host.callsOf('read_image_thumbnail')).toHaveLength(25);
    m.loadVisibleThumbnails();
    await settle();
    expect(host.callsOf('read_image_thumbnail')).toHaveLength(50);
  });

  it('grid tiles ask for 256-pixel versions only, and the cache stays bounded without dropping the page shown', async () => {
    const many = Array.from({ length: 400 }, (_, i) => ({ name: `m${i}.jpg`, path: `/photos/m${i}.jpg` }));
    host.on('search_images', () => many);
    await searchAll();
    m.setViewMode('grid');
    for (let page = 1; page <= 16; page++) {
      m.loadVisibleThumbnails();
      await settle();
      if (page < 16) m.nextPage();
    }
    const calls = host.callsOf('read_image_thumbnail');
    expect(calls).toHaveLength(400);
    expect(new Set(calls.map((c) => c.maxSide))).toEqual(new Set([m.GRID_THUMB_SIDE]));
    expect(m.GRID_THUMB_SIDE).toBe(256);
    expect(m.photoSearch.thumbnails.size).toBe(m.THUMBNAIL_CACHE_SIZE);
    expect(m.photoSearch.thumbnailsPending).toBe(false);
    // The oldest pages went first.
    expect(m.photoSearch.thumbnails.has('/photos/m0.jpg')).toBe(false);
    expect(m.photoSearch.thumbnails.has('/photos/m399.jpg')).toBe(true);
  });

  it("the page status waits for every tile's load to end, failed ones included", async () => {
    const loads: Array<{ path: string; done: (ok: boolean) => void }> = [];
    host.on(
      'read_image_thumbnail',
      (a) =>
        new Promise((resolve, reject) =>
          loads.push({
            path: String(a.path),
            done: (ok) =>
              ok ? resolve({ dataUrl: 'data:image/png;base64,AA==', width: 1, height: 1 }) : reject('unreadable'),
          }),
        ),
    );
    await searchAll();
    m.setViewMode('grid');
    m.loadVisibleThumbnails();
    expect(loads).toHaveLength(25);
    // All but one arrive, one of them unreadable: still waiting for the last.
    loads.slice(0, 24).forEach((l, i) => l.done(i !== 3));
    await settle();
    expect(m.photoSearch.thumbnailsPending).toBe(true);
    loads[24].done(true);
    await settle();
    expect(m.photoSearch.thumbnailsPending).toBe(false);
    // Showing the page again retries the failed one, and waits for it.
    m.loadVisibleThumbnails();
    expect(loads).toHaveLength(26);
    expect(m.photoSearch.thumbnailsPending).toBe(true);
  });
});

describe('opening results', () => {
  it('two quick clicks on a result that is still loading open one tab with one load', async () => {
    let release!: (v: unknown) => void;
    host.on('read_image_thumbnail', () => new Promise((r) => (release = r)));
    await searchAll();
    const first = m.openResult(RESULTS[3]);
    const second = m.openResult(RESULTS[3]);
    release({ dataUrl: 'data:image/jpeg;base64,AA==', width: 30, height: 20 });
    await Promise.all([first, second]);
    expect(host.callsOf('read_image_thumbnail').map((c) => c.path)).toEqual(['/photos/p3.jpg']);
    expect(m.workspace.tabs.map((t) => t.id)).toEqual(['search', 'image-/photos/p3.jpg']);
    expect(m.workspace.activeTab).toBe('image-/photos/p3.jpg');
  });

  it('the image view gets a screen-size version, never the whole file, and is not put in the grid cache', async () => {
    await searchAll();
    await m.openResult(RESULTS[1]);
    const [call] = host.callsOf('read_image_thumbnail');
    // jsdom's window: 1024 wide at one device pixel per pixel.
    expect(call).toEqual({ path: '/photos/p1.jpg', maxSide: 1024 });
    expect(host.callsOf('read_image_as_data_url')).toEqual([]);
    expect(m.workspace.tabs[1]).toMatchObject({ path: '/photos/p1.jpg', width: 3000, height: 2000 });
    expect(m.photoSearch.thumbnails.size).toBe(0);
  });

  it('a photo from the grid opens at once on its thumbnail, then shows the larger version', async () => {
    let release!: (v: unknown) => void;
    await searchAll();
    m.setViewMode('grid');
    m.loadVisibleThumbnails();
    await settle();
    host.on('read_image_thumbnail', () => new Promise((r) => (release = r)));
    const opening = m.openResult(RESULTS[2]);
    expect(m.workspace.activeTab).toBe('image-/photos/p2.jpg');
    expect(m.workspace.tabs[1]).toMatchObject({ dataUrl: m.photoSearch.thumbnails.get('/photos/p2.jpg')!.dataUrl });
    release({ dataUrl: 'data:image/jpeg;base64,BIG=', width: 3000, height: 2000 });
    await opening;
    expect(m.workspace.tabs[1]).toMatchObject({ dataUrl: 'data:image/jpeg;base64,BIG=', width: 3000, height: 2000 });
  });
});

describe('print dialog', () => {
  it('does not confirm without a photo or with an empty or zero paper size', async () => {
    m.openPrintDialog('data:image/png;base64,AA==');
    for (const [w, l] of [
      [null, 6],
      [4, 0],
    ] as const) {
      m.setDraftNumber('paperWidth', w);
      m.setDraftNumber('paperLength', l);
      m.confirmPrintDialog();
      expect(m.printDialog.open).toBe(true);
    }
    expect(m.workspace.tabs).toHaveLength(1);
  });

  it('loads defaults from the shell presets and ignores a remembered value that is not an object', () => {
    localStorage.setItem('lumora.printSettings', 'null');
    m.presets.paper = [];
    m.openPrintDialog('data:x');
    expect(m.printDialog.draft).toMatchObject({
      paperType: 'Custom',
      paperWidth: 6,
      paperLength: 4,
      photoPreset: 'Passport',
    });
    // ...and remembers what it opened with straight away.
    expect(JSON.parse(localStorage.getItem('lumora.printSettings')!)).toMatchObject({ paperType: 'Custom' });
  });

  it('a preset chosen by name takes the first of that name', () => {
    m.presets.paper = [
      { name: 'Card', width: 4, length: 6 },
      { name: 'Card', width: 5, length: 7 },
    ];
    m.openPrintDialog('data:x');
    m.choosePaper('Card');
    expect([m.printDialog.draft.paperWidth, m.printDialog.draft.paperLength]).toEqual([4, 6]);
    m.choosePaper('Custom');
    expect([m.printDialog.draft.paperWidth, m.printDialog.draft.paperLength]).toEqual([null, null]);
    expect(m.printDialog.draft.paperType).toBe('Custom');
  });
});

describe('low resolution warning and printing from the file', () => {
  it('the dialog knows the original size of the photo, and the sheet is printed from its file', async () => {
    host.on('read_image_thumbnail', () => ({ dataUrl: 'data:image/jpeg;base64,AA==', width: 300, height: 400 }));
    await searchAll();
    await m.openResult(RESULTS[4]);
    const tab = m.workspace.tabs[1];
    m.openPrintDialog(tab as never);
    expect(m.printDialog.source).toEqual({ path: '/photos/p4.jpg', width: 300, height: 400 });
    m.choosePaper('4R (KG)');
    m.confirmPrintDialog();
    const preview = m.workspace.tabs.find((t) => t.id === m.workspace.activeTab)!;
    expect(preview).toMatchObject({ type: 'preview', path: '/photos/p4.jpg', width: 300, height: 400 });
    m.printPreview(preview as never);
    expect(host.callsOf('print_sheet')[0]).toMatchObject({ path: '/photos/p4.jpg', dataUrl: null });
    // Editing the preview keeps the file.
    m.editPreview(preview as never);
    expect(m.printDialog.source).toEqual({ path: '/photos/p4.jpg', width: 300, height: 400 });
    m.stopSendingTimer();
  });
});

describe('printing a preview', () => {
  async function makePreview(): Promise<string> {
    m.openPrintDialog('data:image/png;base64,AA==');
    m.choosePaper('4R (KG)');
    m.confirmPrintDialog();
    return m.workspace.activeTab;
  }

  it('does nothing without a printer', async () => {
    m.printers.chosen = '';
    const id = await makePreview();
    m.printPreview(m.workspace.tabs.find((t) => t.id === id) as never);
    expect(m.workspace.sendingTab).toBeNull();
    expect(host.callsOf('print_sheet')).toEqual([]);
  });

  it('closing the sending tab leaves no sending state behind', async () => {
    const id = await makePreview();
    m.printPreview(m.workspace.tabs.find((t) => t.id === id) as never);
    expect(m.workspace.sendingTab).toBe(id);
    m.closeWorkspaceTab(id);
    expect(m.workspace.sendingTab).toBeNull();
    clock.advance(10_000);
    expect(m.workspace.sendingTab).toBeNull();
  });
});
