import { beforeEach, describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/svelte';
import userEvent from '@testing-library/user-event';
import PreviewPane from './PreviewPane.svelte';
import { FakeHost } from '../../host/fake';
import { printers } from '../../state/printers.svelte';
import { cancelPrintDialog } from '../../state/photo/printDialog.svelte';
import { stopSendingTimer, workspace } from '../../state/photo/tabs.svelte';
import { flush } from '../../state/testing';
import type { PreviewTab } from '../../photo/tabs';
import type { PrintSettings } from '../../photo/settings';
import hostTable from '../../photo/host-sheet-cells.json';

const PHOTO = 'data:image/png;base64,iVBORw0KGgo=';

function previewTab(settings: PrintSettings, id = 'preview-1'): PreviewTab {
  return { id, type: 'preview', title: 'Print Preview', dataUrl: PHOTO, settings };
}

/** Each drawn copy's box, as percentages read back from the page. */
function drawnBoxes(container: HTMLElement) {
  return [...container.querySelectorAll<HTMLElement>('.sheet-copy')].map((img) => ({
    left: parseFloat(img.style.left),
    top: parseFloat(img.style.top),
    width: parseFloat(img.style.width),
    height: parseFloat(img.style.height),
  }));
}

beforeEach(() => {
  stopSendingTimer();
  cancelPrintDialog();
  workspace.printErrors = {};
  workspace.colorMode = 'Color';
  printers.names = ['Front Counter'];
  printers.chosen = 'Front Counter';
});

describe('the preview draws the sheet the host prints', () => {
  // The host's cells come from its own geometry (the native sheet_cells tool keeps the file equal to it).
  it.each(hostTable.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    new FakeHost().install();
    const { container } = render(PreviewPane, { tab: previewTab(c.settings as PrintSettings) });
    const { width: W, height: H, cellWidth, cellHeight, cells } = c.host;
    const boxes = drawnBoxes(container);
    expect(boxes).toHaveLength(cells.length);
    boxes.forEach((b, i) => {
      expect((b.left / 100) * W).toBeCloseTo(cells[i][0], 6);
      expect((b.top / 100) * H).toBeCloseTo(cells[i][1], 6);
      expect((b.width / 100) * W).toBeCloseTo(cellWidth, 6);
      expect((b.height / 100) * H).toBeCloseTo(cellHeight, 6);
    });
  });
});

/** A case of the host's table; set-ups with a photo (and perhaps a crop) carry the host's fit. */
interface HostCase {
  name: string;
  settings: unknown;
  args: { crop?: { x: number; y: number; width: number; height: number } | null; cutGuides?: boolean | null };
  photo?: { width: number; height: number };
  host: {
    width: number;
    height: number;
    cells: number[][];
    fit?: { width: number; height: number; xOffset: number; yOffset: number };
  };
}

describe('the preview of a cropped sheet', () => {
  const photo = { width: 3000, height: 2000 };
  const crop = { x: 722, y: 0, width: 1556, height: 2000 };

  const withFit = (hostTable.cases as unknown as HostCase[]).filter((c) => c.host.fit && c.photo);
  it.each(withFit.map((c) => [c.name, c] as const))('%s: every copy drawn where the host draws it', (_name, c) => {
    new FakeHost().install();
    const tab = { ...previewTab(c.settings as PrintSettings), ...c.photo, crop: c.args.crop ?? null };
    const { container } = render(PreviewPane, { tab });
    const { width: W, height: H, cells, fit } = c.host;
    const boxes = drawnBoxes(container);
    expect(boxes).toHaveLength(cells.length);
    boxes.forEach((b, i) => {
      expect((b.left / 100) * W).toBeCloseTo(cells[i][0] + fit!.xOffset, 6);
      expect((b.top / 100) * H).toBeCloseTo(cells[i][1] + fit!.yOffset, 6);
      expect((b.width / 100) * W).toBeCloseTo(fit!.width, 6);
      expect((b.height / 100) * H).toBeCloseTo(fit!.height, 6);
    });
  });

  it('each copy fills its cell with the crop: the photo is drawn larger and shifted inside the clipped box', () => {
    new FakeHost().install();
    const card = hostTable.cases[0].settings as PrintSettings;
    const { container } = render(PreviewPane, { tab: { ...previewTab(card), ...photo, crop } });
    const boxes = drawnBoxes(container);
    // The 4 × 6 card's cells, 413 × 531 at (150, 150) and (150, 799): filled, no white bars.
    expect(boxes.map((b) => [(b.left / 100) * 1200, (b.top / 100) * 1800].map(Math.round))).toEqual([
      [150, 150],
      [150, 799],
    ]);
    expect((boxes[0].width / 100) * 1200).toBeCloseTo(413, 6);
    expect((boxes[0].height / 100) * 1800).toBeCloseTo(531, 6);
    const img = container.querySelector<HTMLImageElement>('.sheet-copy img')!;
    expect(parseFloat(img.style.left)).toBeCloseTo((-722 / 1556) * 100, 6);
    expect(parseFloat(img.style.width)).toBeCloseTo((3000 / 1556) * 100, 6);
    expect(parseFloat(img.style.top)).toBeCloseTo(0, 6);
    expect(parseFloat(img.style.height)).toBeCloseTo(100, 6);
  });

  it('draws the cut guides only when chosen', () => {
    new FakeHost().install();
    const card = hostTable.cases[0].settings as PrintSettings;
    const plain = render(PreviewPane, { tab: { ...previewTab(card), ...photo, crop } });
    expect(plain.container.querySelectorAll('.cut-guide')).toHaveLength(0);
    plain.unmount();
    const { container } = render(PreviewPane, { tab: { ...previewTab(card), ...photo, crop, cutGuides: true } });
    const guides = [...container.querySelectorAll<HTMLElement>('.cut-guide')];
    // A line each side of the one column and above and below each of the two rows.
    expect(guides).toHaveLength(6);
    expect((parseFloat(guides[0].style.left) / 100) * 1200).toBeCloseTo(149, 6);
    expect(parseFloat(guides[0].style.height)).toBeCloseTo(100, 6);
  });
});

describe('printing from the preview', () => {
  const card = hostTable.cases[0].settings as PrintSettings;

  it('shows a failed print in the pane until the next print, and announces it', async () => {
    let fail = true;
    const host = new FakeHost({
      print_sheet: () => {
        if (fail) throw 'No paint program to print with';
      },
    }).install();
    const { container } = render(PreviewPane, { tab: previewTab(card) });
    workspace.tabs.push(previewTab(card));
    const user = userEvent.setup();

    await user.click(screen.getByRole('button', { name: /PRINT$/ }));
    await flush();
    const alert = screen.getByRole('alert');
    expect(alert).toHaveTextContent('No paint program to print with');
    expect(alert).toHaveClass('print-error');
    // The button still returns to PRINT after its ten seconds.
    stopSendingTimer();
    await flush();
    expect(container.querySelector('.print-button')).toHaveTextContent('PRINT');

    fail = false;
    await user.click(screen.getByRole('button', { name: /PRINT$/ }));
    expect(screen.getByRole('alert')).toHaveTextContent('');
    await flush();
    expect(screen.getByRole('alert')).toHaveTextContent('');
    expect(host.callsOf('print_sheet')).toHaveLength(2);
    workspace.tabs.pop();
  });

  it('an edit of the preview clears the error', async () => {
    new FakeHost({ print_sheet: () => Promise.reject('Printer is offline') }).install();
    render(PreviewPane, { tab: previewTab(card) });
    workspace.tabs.push(previewTab(card));
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: /PRINT$/ }));
    await flush();
    expect(screen.getByRole('alert')).toHaveTextContent('Printer is offline');
    await user.click(screen.getByRole('button', { name: /EDIT PREVIEW/ }));
    expect(screen.getByRole('alert')).toHaveTextContent('');
    workspace.tabs.pop();
  });

  it('draws the photos in grey when Greyscale is chosen', async () => {
    new FakeHost().install();
    const { container } = render(PreviewPane, { tab: previewTab(card) });
    const paper = container.querySelector('.paper-preview')!;
    expect(paper).not.toHaveClass('greyscale');
    await userEvent.setup().selectOptions(screen.getByRole('combobox', { name: 'Colour mode' }), 'Greyscale');
    expect(paper).toHaveClass('greyscale');
  });

  it('reads the printer list again on request, keeping the chosen printer while it is there', async () => {
    let installed = ['Front Counter'];
    new FakeHost({ list_printers: () => installed }).install();
    render(PreviewPane, { tab: previewTab(card) });
    const user = userEvent.setup();
    installed = ['Back Office', 'Front Counter'];
    await user.click(screen.getByRole('button', { name: 'Refresh printer list' }));
    await flush();
    const select = screen.getByRole('combobox', { name: 'Printer' }) as HTMLSelectElement;
    expect([...select.options].map((o) => o.value)).toEqual(['Back Office', 'Front Counter']);
    expect(select.value).toBe('Front Counter');
    installed = ['Back Office'];
    await user.click(screen.getByRole('button', { name: 'Refresh printer list' }));
    await flush();
    expect(select.value).toBe('Back Office');
    expect(printers.chosen).toBe('Back Office');
  });
});
