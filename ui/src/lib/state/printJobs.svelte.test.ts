import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeHost } from '../host/fake';
import type { HostArgs } from '../host/commands';
import { RECENT_LIMIT, type RecentJob, type RecentPrint, type SheetJob } from '../printing/recent';
import { ManualClock, resetClock, useClock } from './clock';
import {
  PrintProgress,
  RECENT_PRINTS_KEY,
  REPRINT_NEEDS_QR,
  REPRINT_NEEDS_SESSION,
  Reprints,
  loadRecentPrints,
  recentPrints,
  recordPrint,
  reprintBlocker,
} from './printJobs.svelte';
import { storeQr } from './qrStore';
import { session } from './session.svelte';
import { flush } from './testing';

let clock: ManualClock;
let host: FakeHost;

function answer(command: 'print_job_status', fn: (args: Record<string, unknown>) => unknown): void {
  host.on(command, fn);
}

const stored = (): unknown[] => JSON.parse(localStorage.getItem(RECENT_PRINTS_KEY) ?? '[]') as unknown[];

const SHEET: SheetJob = {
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
    printer: 'Counter',
    colorMode: 'Greyscale',
    crop: { x: 100, y: 40, width: 700, height: 900 },
    cutGuides: true,
  },
};

const DOCUMENT: RecentJob = {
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
};

beforeEach(() => {
  localStorage.clear();
  clock = new ManualClock(new Date(2024, 4, 10, 15, 0).getTime());
  useClock(clock);
  host = new FakeHost().install();
  session.authToken = null;
  session.vendorId = '';
  loadRecentPrints();
});

afterEach(() => resetClock());

describe("the day's list", () => {
  it('keeps the last twenty of today, newest first, without any picture', () => {
    const yesterday = new Date(2024, 4, 9, 23, 59).getTime();
    localStorage.setItem(
      RECENT_PRINTS_KEY,
      JSON.stringify([
        { id: 'old', at: yesterday, job: SHEET, jobRef: null, status: { text: 'Printed', tone: 'done' } },
        { id: 'broken', at: clock.now(), job: { kind: 'sheet', args: { path: 3 } } },
        'nonsense',
      ]),
    );
    for (let i = 0; i < RECENT_LIMIT + 3; i++) {
      clock.advance(60_000);
      recordPrint({ ...SHEET, name: `p${i}.jpg` }, { printer: 'Counter', jobId: i });
    }
    expect(recentPrints.list).toHaveLength(RECENT_LIMIT);
    expect(recentPrints.list[0].job).toMatchObject({ name: `p${RECENT_LIMIT + 2}.jpg` });
    expect(recentPrints.list.at(-1)!.job).toMatchObject({ name: 'p3.jpg' });
    const text = localStorage.getItem(RECENT_PRINTS_KEY)!;
    expect(text).not.toContain('data:');
    expect(stored()).toHaveLength(RECENT_LIMIT);
    // Read back after a restart, the same list; the next day, none.
    loadRecentPrints();
    expect(recentPrints.list.map((e) => e.id)).toEqual((stored() as RecentPrint[]).map((e) => e.id));
    clock.advance(24 * 3600_000);
    loadRecentPrints();
    expect(recentPrints.list).toEqual([]);
  });

  it.each(['not json', '{"a":1}', 'null'])('reads %j as an empty list', (text) => {
    localStorage.setItem(RECENT_PRINTS_KEY, text);
    loadRecentPrints();
    expect(recentPrints.list).toEqual([]);
  });

  it('follows a job to its end and keeps its last state in the list', async () => {
    const states = ['pending', 'processing', 'completed'];
    answer('print_job_status', (a) => {
      expect(a).toEqual({ printer: 'Counter', jobId: 9 });
      return {
        state: states.shift() ?? 'completed',
        reasons: [],
        printerState: 'idle',
        printerReasons: [],
        message: '',
      };
    });
    const progress = new PrintProgress();
    progress.follow({ printer: 'Counter', jobId: 9 }, SHEET);
    expect(recentPrints.list[0].jobRef).toEqual({ printer: 'Counter', jobId: 9 });
    const seen: string[] = [];
    for (let i = 0; i < 5; i++) {
      await flush();
      seen.push(progress.view!.text);
      clock.advance(1000);
    }
    expect(seen).toEqual(['Queued', 'Printing', 'Printed', 'Printed', 'Printed']);
    expect(stored()[0]).toMatchObject({ status: { text: 'Printed', tone: 'done' } });
    expect(clock.pending).toBe(0);
  });

  it('says "no further news" for a route without a job, and follows nothing after its place is gone', async () => {
    const progress = new PrintProgress();
    progress.follow(null, SHEET);
    expect(progress.view?.text).toBe('Sent; the printer gives no further news');
    expect(recentPrints.list[0].status).toEqual({ text: 'Sent; the printer gives no further news', tone: 'quiet' });
    answer('print_job_status', () => ({ state: 'pending' }));
    progress.follow({ printer: 'Counter', jobId: 1 }, SHEET);
    await flush();
    progress.dispose();
    progress.follow({ printer: 'Counter', jobId: 2 }, SHEET);
    clock.advance(10_000);
    await flush();
    expect(host.calls.filter((c) => c.command === 'print_job_status')).toHaveLength(1);
    expect(clock.pending).toBe(0);
    expect(recentPrints.list).toHaveLength(3);
  });
});

describe('Reprint', () => {
  it('sends the same sheet again, crop and cut guides included, from the file, and follows it while the list is open', async () => {
    answer('print_job_status', () => ({
      state: 'pending',
      printerState: 'stopped',
      printerReasons: ['paused'],
      message: 'Out of paper in tray 2',
    }));
    host.on('print_sheet', () => ({ printer: 'Counter', jobId: 31 }));
    const first = recordPrint(SHEET, { printer: 'Counter', jobId: 30 });
    const reprints = new Reprints();
    await reprints.reprint(recentPrints.list.find((e) => e.id === first)!);
    const sent: HostArgs<'print_sheet'> = { ...SHEET.args, dataUrl: null };
    expect(host.callsOf('print_sheet')).toEqual([sent]);
    await flush();
    expect(recentPrints.list).toHaveLength(2);
    expect(recentPrints.list[0]).toMatchObject({
      jobRef: { printer: 'Counter', jobId: 31 },
      status: { text: 'Printer "Counter" is stopped: Out of paper in tray 2', tone: 'problem' },
    });
    reprints.dispose();
    const asked = host.calls.length;
    clock.advance(5000);
    await flush();
    expect(host.calls.length).toBe(asked);
    expect(clock.pending).toBe(0);
  });

  it('fills in the arguments an older entry lacks', async () => {
    host.on('print_sheet', () => null);
    const { crop: _c, cutGuides: _g, ...older } = SHEET.args;
    localStorage.setItem(
      RECENT_PRINTS_KEY,
      JSON.stringify([
        { id: 'a', at: clock.now(), job: { ...SHEET, args: { ...older, dataUrl: 'data:x' } }, jobRef: null },
      ]),
    );
    loadRecentPrints();
    await new Reprints().reprint(recentPrints.list[0]);
    expect(host.callsOf('print_sheet')[0]).toEqual({ ...older, dataUrl: null, crop: null, cutGuides: null });
  });

  it("prints a document again with the session and the order's code of now, and needs a session for it", async () => {
    host.on('print_document', () => ({ printer: 'Office', jobId: 5 }));
    recordPrint(DOCUMENT, null);
    expect(reprintBlocker(recentPrints.list[0])).toBe(REPRINT_NEEDS_SESSION);
    session.authToken = 'tok2';
    localStorage.setItem('lumora.printCode.42', 'B2020');
    expect(reprintBlocker(recentPrints.list[0])).toBe('');
    await new Reprints().reprint(recentPrints.list[0]);
    expect(host.callsOf('print_document')).toEqual([
      {
        token: 'tok2',
        orderId: '42',
        documentId: 'd7',
        documentType: 'pdf',
        printCode: 'B2020',
        printer: 'Office',
        colorMode: 'Color',
        paperWidthIn: 8.27,
        paperLengthIn: 11.69,
      },
    ]);
    // Neither the session nor the code is kept in the list.
    expect(localStorage.getItem(RECENT_PRINTS_KEY)).not.toMatch(/tok2|B2020/);
  });

  it("prints the QR code from its own store, only the signed-in shop's, and shows a failure on the row", async () => {
    host.on('print_qr', () => {
      throw 'Printer "Hall" not found';
    });
    recordPrint({ kind: 'qr', printer: 'Hall' }, null);
    session.vendorId = 'AB-CD-1234';
    storeQr('ZZ-ZZ-9999', 'data:image/png;base64,AAAA');
    expect(reprintBlocker(recentPrints.list[0])).toBe(REPRINT_NEEDS_QR);
    storeQr('AB-CD-1234', 'data:image/png;base64,QUJD');
    const reprints = new Reprints();
    await reprints.reprint(recentPrints.list[0]);
    expect(host.callsOf('print_qr')).toEqual([{ dataUrl: 'data:image/png;base64,QUJD', printer: 'Hall' }]);
    expect(reprints.errors[recentPrints.list[0].id]).toBe('Printer "Hall" not found');
    expect(recentPrints.list).toHaveLength(1);
  });
});
