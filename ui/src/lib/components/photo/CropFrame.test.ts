import { beforeEach, describe, expect, it } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import userEvent from '@testing-library/user-event';
import { flushSync } from 'svelte';
import ImagePane from './ImagePane.svelte';
import { FakeHost } from '../../host/fake';
import { presets } from '../../state/presets.svelte';
import { defaultPresets } from '../../state/presets';
import { reloadChoices, rememberSettings, sheetSetup } from '../../state/photo/crop.svelte';
import { cancelPrintDialog, printDialog } from '../../state/photo/printDialog.svelte';
import { workspace } from '../../state/photo/tabs.svelte';
import { defaultSettings, type PrintSettings } from '../../photo/settings';
import { initialTabs, type ImageTab } from '../../photo/tabs';

// A 3000 × 2000 camera photo shown 300 × 200 on screen: ten photo pixels to a screen pixel.
const SHOWN = { left: 100, top: 50, width: 300, height: 200 };

function cardWith(photoWidth: number | null, photoLength: number | null): PrintSettings {
  return { ...defaultSettings(defaultPresets('paper'), defaultPresets('photo')), photoWidth, photoLength };
}

function openTab(settings: PrintSettings = cardWith(3.5, 4.5)) {
  rememberSettings(settings);
  workspace.tabs.push({
    id: 'image-/photos/a.jpg',
    type: 'image',
    title: 'a.jpg',
    path: '/photos/a.jpg',
    dataUrl: 'data:image/jpeg;base64,AA==',
    side: 1024,
    width: 3000,
    height: 2000,
  });
  const tab = workspace.tabs[1] as ImageTab;
  const view = render(ImagePane, { tab });
  const layer = view.container.querySelector<HTMLElement>('.crop-layer');
  if (layer) layer.getBoundingClientRect = () => ({ ...SHOWN, right: 400, bottom: 250, x: 100, y: 50 }) as DOMRect;
  return { tab, ...view };
}

const frameEl = () => screen.getByRole('application', { name: 'Crop frame' });
/** Where the frame is drawn, in percent of the photo. */
const drawn = () => {
  const s = frameEl().style;
  return [s.left, s.top, s.width, s.height].map((v) => +parseFloat(v).toFixed(2));
};
const pointer = (type: 'pointerDown' | 'pointerMove' | 'pointerUp', el: Element, x: number, y: number, id = 1) =>
  fireEvent[type](el, { clientX: x, clientY: y, button: 0, pointerId: id });

beforeEach(() => {
  cancelPrintDialog();
  localStorage.clear();
  reloadChoices();
  sheetSetup.remembered = null;
  workspace.tabs = initialTabs();
  presets.paper = defaultPresets('paper');
  presets.photo = defaultPresets('photo');
  new FakeHost().install();
});

describe('the crop frame in the image view', () => {
  it('starts as the largest frame of the cell shape, centred, and says so', () => {
    openTab();
    // 1556 × 2000 at 722 of 3000 × 2000.
    expect(drawn()).toEqual([24.07, 0, 51.87, 100]);
    expect(frameEl()).toHaveAttribute('tabindex', '0');
    const status = screen.getByRole('status');
    expect(status).toHaveTextContent('Crop 1556 × 2000 pixels of 3000 × 2000, 722 from the left and 0 from the top');
    expect(frameEl().getAttribute('aria-describedby')).toContain(status.id);
  });

  it.each([
    ['Fit chosen', false, cardWith(3.5, 4.5)],
    ['a photo size missing', true, cardWith(3.5, null)],
  ])('is not shown with %s', (_name, fill, settings) => {
    sheetSetup.choices.fill = fill;
    openTab(settings);
    expect(screen.queryByRole('application')).toBeNull();
  });

  it('works by keyboard alone: arrows move it, Shift moves further, + and − resize it, inside the photo', async () => {
    const { tab } = openTab();
    const user = userEvent.setup();
    await user.tab();
    expect(frameEl()).toHaveFocus();
    await user.keyboard('{ArrowLeft}');
    expect(tab.crop).toEqual({ x: 702, y: 0, width: 1556, height: 2000 });
    await user.keyboard('{Shift>}{ArrowRight}{/Shift}');
    expect(tab.crop!.x).toBe(902);
    // Full height: up and down cannot move it, + cannot grow it.
    await user.keyboard('{ArrowDown}+');
    expect(tab.crop).toEqual({ x: 902, y: 0, width: 1556, height: 2000 });
    await user.keyboard('--');
    expect(tab.crop).toEqual({ x: 975, y: 94, width: 1411, height: 1814 });
    expect(screen.getByRole('status')).toHaveTextContent('Crop 1411 × 1814 pixels of 3000 × 2000, 975 from the left');
    // Far to the right: it stops at the photo's edge.
    for (let i = 0; i < 5; i++) await user.keyboard('{Shift>}{ArrowRight}{/Shift}');
    expect(tab.crop!.x + tab.crop!.width).toBe(3000);
  });

  it('moves by dragging, resizes by a corner and by the wheel, in photo pixels', () => {
    const { tab, container } = openTab();
    const frame = frameEl();
    // Drag 20 screen pixels left: 200 photo pixels.
    pointer('pointerDown', frame, 250, 150);
    pointer('pointerMove', frame, 230, 150);
    pointer('pointerUp', frame, 230, 150);
    flushSync();
    expect(tab.crop).toEqual({ x: 522, y: 0, width: 1556, height: 2000 });
    expect(drawn()[0]).toBeCloseTo(17.4, 1);

    // The south-east corner dragged to (300, 150) on screen, (2000, 1000) in the photo: the
    // width asks for the larger frame (1478 wide is 1900 high); the north-west corner stays.
    const se = container.querySelector('.corner.se')!;
    pointer('pointerDown', se, 255, 250);
    pointer('pointerMove', se, 300, 150);
    pointer('pointerUp', se, 300, 150);
    flushSync();
    expect(tab.crop).toEqual({ x: 522, y: 0, width: 1478, height: 1900 });

    // One notch towards the operator makes it smaller about its centre.
    fireEvent.wheel(container.querySelector('.crop-layer')!, { deltaY: 100 });
    expect(tab.crop).toEqual({ x: 591, y: 89, width: 1340, height: 1723 });
  });

  it("a pinch resizes it about its centre by the change of the fingers' distance", () => {
    const { tab } = openTab();
    const frame = frameEl();
    // Half the height first, then two fingers 40 screen pixels apart spread to 60: half as large again.
    tab.crop = { x: 1111, y: 500, width: 778, height: 1000 };
    flushSync();
    pointer('pointerDown', frame, 230, 150, 1);
    pointer('pointerDown', frame, 270, 150, 2);
    pointer('pointerMove', frame, 280, 150, 2);
    pointer('pointerMove', frame, 220, 150, 1);
    flushSync();
    expect(tab.crop).toEqual({ x: 917, y: 250, width: 1167, height: 1500 });
    pointer('pointerUp', frame, 220, 150, 1);
    // The finger left on the frame does not drag it.
    pointer('pointerMove', frame, 100, 100, 2);
    flushSync();
    expect(tab.crop).toEqual({ x: 917, y: 250, width: 1167, height: 1500 });
  });

  it('is kept per tab and is what the print dialog starts from', async () => {
    const { tab } = openTab();
    const user = userEvent.setup();
    await user.tab();
    await user.keyboard('{ArrowLeft}');
    await user.click(screen.getByRole('button', { name: /Print/ }));
    expect(printDialog.crop).toEqual(tab.crop);
  });
});

describe('head guides', () => {
  it('shows the formats of the cell size to choose from, and the chosen one is remembered', async () => {
    openTab();
    const radios = screen.getAllByRole('radio') as HTMLInputElement[];
    expect(radios.map((r) => r.labels![0].textContent!.trim())).toEqual([
      'EU / Schengen',
      'Germany',
      'United Kingdom',
      'Japan',
      'India',
    ]);
    expect(radios[0].checked).toBe(true);
    expect(frameEl()).toHaveTextContent('EU / Schengen');
    expect(frameEl().querySelector('.eye-band')).toBeNull();

    await userEvent.setup().click(screen.getByRole('radio', { name: 'Germany' }));
    expect(frameEl()).toHaveTextContent('Germany');
    expect(JSON.parse(localStorage.getItem('lumora.sheetChoices')!).idFormats).toEqual({ '35x45': 'germany' });
    // Crown and chin of the largest and the smallest head, and the eye band 13–23 mm down 45 mm.
    const lines = [...frameEl().querySelectorAll<HTMLElement>('.head-line')].map((l) => [
      l.className.replace(/\s*svelte-\w+/, ''),
      +parseFloat(l.style.top).toFixed(2),
    ]);
    expect(lines).toEqual([
      ['head-line crown largest', 0],
      ['head-line crown smallest', 4.44],
      ['head-line chin smallest', 75.56],
      ['head-line chin largest', 80],
    ]);
    const eyes = frameEl().querySelector<HTMLElement>('.eye-band')!;
    expect(parseFloat(eyes.style.top)).toBeCloseTo(28.89, 2);
    expect(parseFloat(eyes.style.height)).toBeCloseTo(22.22, 2);
  });

  it('a size with one format shows its guides without a list; an unknown size shows none', () => {
    openTab(cardWith(3.3, 4.8));
    expect(screen.queryAllByRole('radio')).toHaveLength(0);
    expect(frameEl()).toHaveTextContent('China');
    expect(frameEl().querySelectorAll('.head-line')).toHaveLength(4);
  });

  it('a size no format has: the frame alone', () => {
    openTab(cardWith(4, 6));
    expect(frameEl().querySelectorAll('.head-line')).toHaveLength(0);
    expect(frameEl().querySelector('.format-name')).toBeNull();
  });
});
