import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/svelte';
import userEvent from '@testing-library/user-event';
import PreviewPane from './PreviewPane.svelte';
import PrintDialog from './PrintDialog.svelte';
import { FakeHost, type FakeHandlers } from '../../host/fake';
import { ManualClock, resetClock, useClock } from '../../state/clock';
import { cancelPrintDialog, openPrintDialog } from '../../state/photo/printDialog.svelte';
import { closeWorkspaceTab, stopSendingTimer, workspace } from '../../state/photo/tabs.svelte';
import { forgetPrinterPapers } from '../../state/printerPapers.svelte';
import { printers } from '../../state/printers.svelte';
import { presets } from '../../state/presets.svelte';
import { defaultPresets } from '../../state/presets';
import { loadRecentPrints, recentPrints, RECENT_PRINTS_KEY } from '../../state/printJobs.svelte';
import { flush } from '../../state/testing';
import type { PreviewTab } from '../../photo/tabs';

const PHOTO = 'data:image/png;base64,iVBORw0KGgo=';
const text = (el: Element | null) => (el?.textContent ?? '').replace(/\s+/g, ' ').trim();

// A photo printer that takes Letter (its default), A4 and 4 × 6 in.
const PHOTO_PRINTER = {
  papers: [
    { name: 'na_letter_8.5x11in', label: 'US Letter', widthIn: 8.5, lengthIn: 11 },
    { name: 'iso_a4_210x297mm', label: 'A4', widthIn: 8.2677, lengthIn: 11.6929 },
    { name: 'na_index-4x6_4x6in', label: '4 x 6"', widthIn: 4, lengthIn: 6 },
  ],
  defaultPaper: 'na_letter_8.5x11in',
  color: true,
};

function previewTab(paper: { paperType: string; paperWidth: number; paperLength: number }): PreviewTab {
  return {
    id: 'preview-1',
    type: 'preview',
    title: 'Print Preview',
    dataUrl: PHOTO,
    path: '/photos/anna.jpg',
    width: 1200,
    height: 1600,
    crop: { x: 100, y: 200, width: 700, height: 900 },
    cutGuides: true,
    settings: {
      copies: 6,
      orientation: 'portrait',
      photoPreset: 'Passport',
      photoWidth: 3.5,
      photoLength: 4.5,
      marginCm: 0.2,
      borderIn: 0.2,
      ...paper,
    },
  };
}

const FOUR_BY_SIX = { paperType: '4R (KG)', paperWidth: 4, paperLength: 6 };
const FIVE_BY_SEVEN = { paperType: '5R (2L)', paperWidth: 5, paperLength: 7 };

/** A host whose job and paper answers are given; replies are left open on purpose. */
function host(answers: Pick<FakeHandlers, 'print_job_status' | 'printer_capabilities'>): FakeHost {
  return new FakeHost({ print_sheet: () => ({ printer: 'Front Counter', jobId: 4 }), ...answers }).install();
}

let clock: ManualClock;
beforeEach(() => {
  localStorage.clear();
  clock = new ManualClock();
  useClock(clock);
  stopSendingTimer();
  cancelPrintDialog();
  forgetPrinterPapers();
  loadRecentPrints();
  workspace.printErrors = {};
  workspace.colorMode = 'Color';
  printers.names = ['Front Counter'];
  printers.chosen = 'Front Counter';
  presets.paper = defaultPresets('paper');
  presets.photo = defaultPresets('photo');
});
afterEach(() => resetClock());

describe('a sheet after PRINT', () => {
  it('shows the job in the preview until it is printed, keeps it in Recent prints, and stops with the tab', async () => {
    const states = ['pending', 'processing', 'completed'];
    const h = host({
      print_job_status: () => ({ state: states.shift() ?? 'completed' }),
      printer_capabilities: () => PHOTO_PRINTER,
    });
    const tab = previewTab(FOUR_BY_SIX);
    workspace.tabs.push(tab);
    const { container } = render(PreviewPane, { tab: workspace.tabs.at(-1) as PreviewTab });
    await userEvent.click(screen.getByRole('button', { name: 'PRINT' }));
    const seen: string[] = [];
    for (let i = 0; i < 3; i++) {
      await flush();
      seen.push(text(container.querySelector('.job-status')));
      clock.advance(1000);
    }
    expect(seen).toEqual(['Queued', 'Printing', 'Printed']);
    expect(container.querySelector('.job-status')).toHaveClass('tone-done');

    // What Reprint needs, and no picture.
    expect(recentPrints.list[0].job).toEqual({
      kind: 'sheet',
      name: 'anna.jpg',
      paperType: '4R (KG)',
      photoPreset: 'Passport',
      args: {
        path: '/photos/anna.jpg',
        paperWidthIn: 4,
        paperLengthIn: 6,
        photoWidthCm: 3.5,
        photoLengthCm: 4.5,
        copies: 6,
        marginCm: 0.2,
        borderIn: 0.2,
        printer: 'Front Counter',
        colorMode: 'Color',
        crop: { x: 100, y: 200, width: 700, height: 900 },
        cutGuides: true,
      },
    });
    expect(recentPrints.list[0].status).toEqual({ text: 'Printed', tone: 'done' });
    expect(localStorage.getItem(RECENT_PRINTS_KEY)).not.toContain('data:');

    // A second print whose job does not end: closing the tab ends the questions.
    states.push('pending', 'pending', 'pending');
    const asked = () => h.calls.filter((c) => c.command === 'print_job_status').length;
    const afterFirst = asked();
    expect(screen.getByRole('button', { name: 'SENDING PRINTING' })).toBeInTheDocument();
    stopSendingTimer();
    await flush();
    await userEvent.click(screen.getByRole('button', { name: 'PRINT' }));
    await flush();
    const before = asked();
    expect(before).toBe(afterFirst + 1);
    closeWorkspaceTab(tab.id);
    clock.advance(10_000);
    await flush();
    expect(asked()).toBe(before);
    expect(clock.pending).toBe(0);
  });

  it('shows a failed print as before, with no job news', async () => {
    host({ printer_capabilities: () => PHOTO_PRINTER }).on('print_sheet', () => {
      throw 'Printer "Front Counter" not found';
    });
    workspace.tabs.push(previewTab(FOUR_BY_SIX));
    const { container } = render(PreviewPane, { tab: workspace.tabs.at(-1) as PreviewTab });
    await userEvent.click(screen.getByRole('button', { name: 'PRINT' }));
    await flush();
    expect(text(container.querySelector('.print-error'))).toBe('Printer "Front Counter" not found');
    expect(text(container.querySelector('.job-status'))).toBe('');
    expect(recentPrints.list).toEqual([]);
  });
});

describe('papers the printer takes', () => {
  it.each([
    ['offered', FOUR_BY_SIX, () => PHOTO_PRINTER, ''],
    [
      'not offered',
      FIVE_BY_SEVEN,
      () => PHOTO_PRINTER,
      '5R (2L) — not offered by this printer: prints on US Letter at true size',
    ],
    ['not known', FIVE_BY_SEVEN, () => ({ papers: [], defaultPaper: '', color: null }), ''],
  ])('the preview of a sheet on paper %s', async (_, paper, caps, mark) => {
    host({ printer_capabilities: caps });
    workspace.tabs.push(previewTab(paper));
    const { container } = render(PreviewPane, { tab: workspace.tabs.at(-1) as PreviewTab });
    await flush();
    expect(text(container.querySelector('.paper-mark'))).toBe(mark);
    expect((screen.getByRole('button', { name: 'PRINT' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('marks the presets the printer does not list in the print dialog, the chosen one with what it prints on', async () => {
    host({ printer_capabilities: () => PHOTO_PRINTER });
    openPrintDialog(PHOTO);
    render(PrintDialog);
    await flush();
    const paper = screen.getByLabelText('Paper type') as HTMLSelectElement;
    const marked = [...paper.options].filter((o) => o.text.endsWith(' — not offered')).map((o) => o.value);
    expect(marked).toEqual(['Passport Photo', '3R (L Size)', '5R (2L)', '6R', '8R', '10R', 'A6', 'A5']);
    await userEvent.selectOptions(paper, '5R (2L)');
    expect(paper.title).toBe('not offered by this printer: prints on US Letter at true size');
    await userEvent.selectOptions(paper, '4R (KG)');
    expect(paper.title).toBe('');
    // Nothing is refused.
    expect((screen.getByRole('button', { name: 'Preview to Print' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
