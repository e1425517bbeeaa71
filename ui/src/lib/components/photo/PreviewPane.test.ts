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
  return [...container.querySelectorAll<HTMLImageElement>('.sheet-copy')].map((img) => ({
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
