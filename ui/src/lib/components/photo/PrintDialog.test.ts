import { beforeEach, describe, expect, it } from 'vitest';
import { flushSync } from 'svelte';
import { render, screen } from '@testing-library/svelte';
import userEvent from '@testing-library/user-event';
import PrintDialog from './PrintDialog.svelte';
import { FakeHost } from '../../host/fake';
import { presets } from '../../state/presets.svelte';
import { defaultPresets } from '../../state/presets';
import { cancelPrintDialog, openPrintDialog, printDialog } from '../../state/photo/printDialog.svelte';
import { reloadChoices, sheetSetup } from '../../state/photo/crop.svelte';
import { workspace } from '../../state/photo/tabs.svelte';
import { initialTabs, type ImageTab, type PreviewTab } from '../../photo/tabs';

const stored = (key: string) => {
  const t = localStorage.getItem(key);
  return t === null ? null : JSON.parse(t);
};

/** An image tab of a photo `width` × `height` pixels, as opened from the search. */
function imageTab(width: number, height: number): ImageTab {
  return {
    id: 'image-/photos/a.jpg',
    type: 'image',
    title: 'a.jpg',
    path: '/photos/a.jpg',
    dataUrl: 'data:image/jpeg;base64,AA==',
    side: 1024,
    width,
    height,
  };
}

function open(tab: ImageTab, storedChoices?: string) {
  if (storedChoices !== undefined) localStorage.setItem('lumora.sheetChoices', storedChoices);
  // A 4 × 6 card of passport photos.
  localStorage.setItem(
    'lumora.printSettings',
    JSON.stringify({
      copies: 2,
      orientation: 'portrait',
      paperType: '4R (KG)',
      paperWidth: 4,
      paperLength: 6,
      photoPreset: 'Passport',
      photoWidth: 3.5,
      photoLength: 4.5,
      marginCm: 1,
      borderIn: 0.5,
    }),
  );
  render(PrintDialog);
  openPrintDialog(tab);
  flushSync();
}

const fillRadio = () => screen.getByRole('radio', { name: 'Fill the photo size (crop)' }) as HTMLInputElement;
const fitRadio = () => screen.getByRole('radio', { name: 'Fit the whole photo' }) as HTMLInputElement;
const guidesBox = () => screen.getByRole('checkbox', { name: 'Cut guides' }) as HTMLInputElement;
const confirmed = () => workspace.tabs.find((t) => t.id === workspace.activeTab) as PreviewTab;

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

describe('fill or fit, and cut guides', () => {
  it('fills by default with both photo sizes, and the preview takes the largest centred frame', async () => {
    open(imageTab(3000, 2000));
    expect(fillRadio().checked).toBe(true);
    expect(fitRadio().checked).toBe(false);
    expect(guidesBox().checked).toBe(false);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Preview to Print' }));
    expect(confirmed()).toMatchObject({
      fill: true,
      cutGuides: false,
      crop: { x: 722, y: 0, width: 1556, height: 2000 },
    });
  });

  it('remembers the choices in a record of their own and leaves the print settings as they are', async () => {
    open(imageTab(3000, 2000));
    const user = userEvent.setup();
    await user.click(fitRadio());
    await user.click(guidesBox());
    expect(stored('lumora.sheetChoices')).toEqual({ fill: false, cutGuides: true, idFormats: {} });
    expect(Object.keys(stored('lumora.printSettings'))).toEqual([
      'copies',
      'orientation',
      'paperType',
      'paperWidth',
      'paperLength',
      'photoPreset',
      'photoWidth',
      'photoLength',
      'marginCm',
      'borderIn',
    ]);
    await user.click(screen.getByRole('button', { name: 'Preview to Print' }));
    expect(confirmed()).toMatchObject({ fill: false, cutGuides: true, crop: null });

    // The next dialog starts from them.
    openPrintDialog(imageTab(3000, 2000));
    flushSync();
    expect(fitRadio().checked).toBe(true);
    expect(guidesBox().checked).toBe(true);
  });

  it.each([
    ['not JSON', '{{', { fill: true, cutGuides: false }],
    ['not an object', '[true]', { fill: true, cutGuides: false }],
    [
      'a damaged member costs only itself',
      '{"fill":"yes","cutGuides":true,"idFormats":[1]}',
      { fill: true, cutGuides: true },
    ],
    ['both kept', '{"fill":false,"cutGuides":true,"idFormats":{"35x45":"uk"}}', { fill: false, cutGuides: true }],
  ])('stored choices %s', (_name, text, expected) => {
    open(imageTab(3000, 2000), text);
    expect({ fill: fillRadio().checked, cutGuides: guidesBox().checked }).toEqual(expected);
    expect(printDialog.draft.photoWidth).toBe(3.5);
  });

  it('without both photo sizes only fitting is possible; the fill choice itself is kept', async () => {
    open(imageTab(3000, 2000));
    await userEvent.setup().selectOptions(screen.getByLabelText('Photo dimension'), 'Custom');
    expect(fillRadio().disabled).toBe(true);
    expect(fitRadio().checked).toBe(true);
    expect(printDialog.crop).toBeNull();
    expect(stored('lumora.sheetChoices').fill).toBe(true);
  });
});

describe('the low-resolution warning', () => {
  // 600 × 300 pixels: whole, 435 ppi in a 3.5 × 4.5 cm cell; its largest 7 : 9 crop is 233 × 300, only 169 ppi.
  it('counts the pixels of the crop when filling, of the whole photo when fitting', async () => {
    open(imageTab(600, 300));
    expect(screen.getByRole('status')).toHaveTextContent('Low resolution for this size: 169 ppi');
    await userEvent.setup().click(fitRadio());
    expect(screen.queryByText(/Low resolution/)).toBeNull();
  });
});
