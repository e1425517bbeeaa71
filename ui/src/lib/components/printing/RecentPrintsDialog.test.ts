import { afterEach, beforeEach, expect, it } from 'vitest';
import { render, screen, within } from '@testing-library/svelte';
import userEvent from '@testing-library/user-event';
import RecentPrintsDialog from './RecentPrintsDialog.svelte';
import { FakeHost } from '../../host/fake';
import { ManualClock, resetClock, useClock } from '../../state/clock';
import { RECENT_PRINTS_KEY } from '../../state/printJobs.svelte';
import { session } from '../../state/session.svelte';
import { flush } from '../../state/testing';

let clock: ManualClock;
const text = (el: Element | null) => (el?.textContent ?? '').replace(/\s+/g, ' ').trim();

beforeEach(() => {
  localStorage.clear();
  clock = new ManualClock(new Date(2024, 4, 10, 14, 5).getTime());
  useClock(clock);
  session.authToken = null;
});
afterEach(() => resetClock());

const SHEET_ARGS = {
  path: '/photos/anna.jpg',
  paperWidthIn: 4,
  paperLengthIn: 6,
  photoWidthCm: 3.5,
  photoLengthCm: 4.5,
  copies: 6,
  marginCm: 0.2,
  borderIn: 0.2,
  printer: 'Counter',
  colorMode: 'Greyscale',
  crop: { x: 10, y: 20, width: 350, height: 450 },
  cutGuides: true,
};

function seed() {
  localStorage.setItem(
    RECENT_PRINTS_KEY,
    JSON.stringify([
      {
        id: 'doc',
        at: new Date(2024, 4, 10, 13, 50).getTime(),
        job: {
          kind: 'document',
          orderId: '42',
          documentId: 'd7',
          documentType: 'pdf',
          filename: 'form.pdf',
          paperType: 'A4',
          paperWidthIn: 8.27,
          paperLengthIn: 11.69,
          colorMode: 'Color',
          printer: 'Office',
        },
        jobRef: { printer: 'Office', jobId: 4 },
        status: { text: 'The print was cancelled', tone: 'problem' },
      },
      {
        id: 'sheet',
        at: new Date(2024, 4, 10, 13, 40).getTime(),
        job: { kind: 'sheet', name: 'anna.jpg', paperType: '4R (KG)', photoPreset: 'Passport', args: SHEET_ARGS },
        jobRef: { printer: 'Counter', jobId: 3 },
        status: { text: 'Printed', tone: 'done' },
      },
    ]),
  );
}

it("lists the day's prints with what was printed, and sends a sheet again as it was, following the new job until closed", async () => {
  seed();
  const host = new FakeHost({ print_sheet: () => ({ printer: 'Counter', jobId: 9 }) });
  host.on('print_job_status', () => ({
    state: 'pending',
    printerState: 'stopped',
    printerReasons: ['paused'],
    message: 'Out of paper in tray 2',
  }));
  host.install();
  const onclose = () => {};
  const { unmount } = render(RecentPrintsDialog, { onclose });
  const rows = () => [...document.querySelectorAll('.recent-row')];
  expect(rows().map((r) => text(r.querySelector('.recent-what')))).toEqual([
    '13:50 form.pdf (order 42) A4 8.27 × 11.69 in · Color · Office The print was cancelled',
    '13:40 anna.jpg 4R (KG) 4 × 6 in · 6 copies of 3.5 × 4.5 cm · Greyscale · cropped · cut guides · Counter Printed',
  ]);
  // A document needs the session of now.
  const docReprint = within(rows()[0] as HTMLElement).getByRole('button', { name: 'Reprint' }) as HTMLButtonElement;
  expect(docReprint.disabled).toBe(true);
  expect(docReprint.title).toBe('Sign in to print the order again');

  await userEvent.click(within(rows()[1] as HTMLElement).getByRole('button', { name: 'Reprint' }));
  await flush();
  expect(host.callsOf('print_sheet')).toEqual([{ ...SHEET_ARGS, dataUrl: null }]);
  expect(rows()).toHaveLength(3);
  expect(text(rows()[0].querySelector('.recent-what'))).toBe(
    '14:05 anna.jpg 4R (KG) 4 × 6 in · 6 copies of 3.5 × 4.5 cm · Greyscale · cropped · cut guides · Counter Printer "Counter" is stopped: Out of paper in tray 2',
  );
  expect(screen.getByRole('dialog', { name: 'Recent prints' })).toBeInTheDocument();

  unmount();
  const asked = host.calls.length;
  clock.advance(30_000);
  await flush();
  expect(host.calls.length).toBe(asked);
  expect(clock.pending).toBe(0);
});

it('says so when nothing was printed today', () => {
  new FakeHost().install();
  render(RecentPrintsDialog, { onclose: () => {} });
  expect(text(document.querySelector('.modal'))).toContain('Nothing printed today');
});
