import { describe, expect, it } from 'vitest';
import { jobView, parseJobRef, parseJobStatus, stillWaiting, type JobStatus } from './jobStatus';

const status = (s: Partial<JobStatus>): JobStatus => ({
  state: 'pending',
  reasons: [],
  printerState: 'idle',
  printerReasons: [],
  message: '',
  ...s,
});

describe('jobView', () => {
  const P = 'Counter';
  it.each<[string, Partial<JobStatus>, string, string, boolean]>([
    ['pending', { state: 'pending', reasons: ['job-queued'] }, 'Queued', 'progress', false],
    ['processing', { state: 'processing', printerState: 'processing' }, 'Printing', 'progress', false],
    ['completed', { state: 'completed', reasons: ['job-completed-successfully'] }, 'Printed', 'done', true],
    ['canceled', { state: 'canceled', reasons: ['job-canceled-by-user'] }, 'The print was cancelled', 'problem', true],
    [
      'aborted',
      { state: 'aborted', message: 'Backend failed' },
      'The printer could not print this job',
      'problem',
      true,
    ],
    ['a forgotten job', { state: 'unknown' }, 'Sent; the printer gives no further news', 'quiet', true],
    [
      'out of paper (graded)',
      { state: 'processing', printerReasons: ['media-empty-error'] },
      'Printer "Counter" is out of paper',
      'problem',
      false,
    ],
    [
      'a paper jam (no grade)',
      { printerReasons: ['media-jam'] },
      'Printer "Counter" has a paper jam',
      'problem',
      false,
    ],
    ['a cover open', { printerReasons: ['cover-open-error'] }, 'Printer "Counter": door is open', 'problem', false],
    ['a door open', { printerReasons: ['door-open'] }, 'Printer "Counter": door is open', 'problem', false],
    [
      'no toner',
      { printerReasons: ['toner-empty-error'] },
      'Printer "Counter" is out of toner or ink',
      'problem',
      false,
    ],
    [
      'no ink',
      { printerReasons: ['marker-supply-empty-error'] },
      'Printer "Counter" is out of toner or ink',
      'problem',
      false,
    ],
    ['offline, as a report', { printerReasons: ['offline-report'] }, 'Printer "Counter" is offline', 'problem', false],
    ['letter case', { printerReasons: ['Media-Empty-Error'] }, 'Printer "Counter" is out of paper', 'problem', false],
    [
      'stopped by hand with a reason',
      { printerState: 'stopped', printerReasons: ['paused'], message: 'Out of paper in tray 2' },
      'Printer "Counter" is stopped: Out of paper in tray 2',
      'problem',
      false,
    ],
    [
      'stopped for a reason the table does not know: the server message',
      { printerState: 'stopped', printerReasons: ['cups-missing-filter-warning'], message: 'Filter failed' },
      'Printer "Counter" is stopped: Filter failed',
      'problem',
      false,
    ],
    ['stopped without a message', { printerState: 'stopped' }, 'Printer "Counter" is stopped', 'problem', false],
    [
      'a stopped job',
      { state: 'stopped', message: 'Waiting' },
      'Printer "Counter" is stopped: Waiting',
      'problem',
      false,
    ],
    [
      'a held job',
      { state: 'held', reasons: ['job-hold-until-specified'] },
      'Printer "Counter" holds this job',
      'problem',
      false,
    ],
    // Warnings and low supplies do not stop the print.
    [
      'a low-paper warning',
      { state: 'processing', printerReasons: ['media-low-warning'] },
      'Printing',
      'progress',
      false,
    ],
    ['an empty tray as a warning', { printerReasons: ['media-empty-warning'] }, 'Queued', 'progress', false],
    // A final state wins over the printer's news: the job is over.
    [
      'printed, then the tray ran out',
      { state: 'completed', printerReasons: ['media-empty-error'] },
      'Printed',
      'done',
      true,
    ],
    [
      'the printer reason before the job one',
      {
        reasons: ['printer-stopped'],
        printerReasons: ['media-jam-error', 'media-empty-error'],
        printerState: 'stopped',
      },
      'Printer "Counter" has a paper jam',
      'problem',
      false,
    ],
  ])('%s', (_, s, text, tone, final) => {
    expect(jobView(P, status(s))).toEqual({ text, tone, final });
  });
});

describe('reading the host', () => {
  it('takes a reply as it is and reads anything else as a job nobody knows', () => {
    expect(
      parseJobStatus({
        state: 'processing',
        reasons: ['job-printing', 3],
        printerState: 'stopped',
        printerReasons: ['none', 'paused'],
        message: ' Out of paper ',
      }),
    ).toEqual(
      status({
        state: 'processing',
        reasons: ['job-printing'],
        printerState: 'stopped',
        printerReasons: ['paused'],
        message: 'Out of paper',
      }),
    );
    for (const bad of [null, 'completed', { state: 'finished' }, []]) {
      const s = parseJobStatus(bad);
      expect(s.state).toBe('unknown');
      expect(jobView('P', s).text).toBe('Sent; the printer gives no further news');
    }
  });

  it('reads a job only from a printer and a whole id', () => {
    expect(parseJobRef({ printer: 'P', jobId: 12 })).toEqual({ printer: 'P', jobId: 12 });
    for (const bad of [
      null,
      undefined,
      {},
      { printer: 'P' },
      { printer: 'P', jobId: 1.5 },
      { printer: 2, jobId: 2 },
      7,
    ])
      expect(parseJobRef(bad)).toBeNull();
  });
});

it('keeps the last problem beside "Still waiting for the printer"', () => {
  expect(stillWaiting({ text: 'Printer "P" is out of paper', tone: 'problem', final: false }).text).toBe(
    'Still waiting for the printer (Printer "P" is out of paper)',
  );
  expect(stillWaiting({ text: 'Queued', tone: 'progress', final: false })).toEqual({
    text: 'Still waiting for the printer',
    tone: 'problem',
    final: true,
  });
});
