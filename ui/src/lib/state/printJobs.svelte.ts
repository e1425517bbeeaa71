/**
 * Print jobs after PRINT: following each job where it was printed, and the
 * day's "Recent prints" with their last known state, from which a job is sent
 * again. Shared by the photo and online features, which know nothing of each
 * other.
 */
import type { HostArgs } from '../host/commands';
import { COMMANDS } from '../host/commands';
import { errorText, invoke } from '../host/invoke';
import { JobFollower } from '../printing/jobFollower';
import { NO_NEWS_VIEW, parseJobRef, QUEUED, type JobRef, type JobView } from '../printing/jobStatus';
import { parseRecentPrints, withPrint, withStatus, type RecentJob, type RecentPrint } from '../printing/recent';
import { clock } from './clock';
import { readStoredQr } from './qrStore';
import { session } from './session.svelte';
import { KEYS, settings } from './settings.svelte';

export const RECENT_PRINTS_KEY = KEYS.recentPrints;

const askJobStatus = (job: JobRef): Promise<unknown> => invoke('print_job_status', { ...job });

/* the day's list */

class RecentPrints {
  list = $state<RecentPrint[]>([]);
}

export const recentPrints = new RecentPrints();

/** Reads the stored list again: the day may have changed since. */
export function loadRecentPrints(): void {
  recentPrints.list = parseRecentPrints(settings.recentPrints.read(), clock.now());
}

function saveRecentPrints(): void {
  // A full store loses the list, never the print.
  settings.recentPrints.write(JSON.stringify($state.snapshot(recentPrints.list)));
}

let sequence = 0;

/** A job just sent; gives the entry's id. */
export function recordPrint(job: RecentJob, jobRef: JobRef | null): string {
  const at = clock.now();
  const id = `${at}-${++sequence}`;
  const status = jobRef
    ? { text: QUEUED, tone: 'progress' as const }
    : { text: NO_NEWS_VIEW.text, tone: 'quiet' as const };
  recentPrints.list = withPrint(parseRecentPrints(settings.recentPrints.read(), at), { id, at, job, jobRef, status });
  saveRecentPrints();
  return id;
}

export function noteStatus(id: string, view: JobView): void {
  const entry = recentPrints.list.find((e) => e.id === id);
  if (!entry || (entry.status.text === view.text && entry.status.tone === view.tone)) return;
  recentPrints.list = withStatus(recentPrints.list, id, view);
  saveRecentPrints();
}

/* following one place's job */

/**
 * The job last printed from one place (a preview tab, a document card, the QR
 * dialog's button). The place stops it when it goes away.
 */
export class PrintProgress {
  view = $state<JobView | null>(null);
  #follower: JobFollower | null = null;
  #closed = false;

  /**
   * After the print command answered: records the job (unless it cannot be
   * sent again, `null`) and follows it. A place closed while the command ran
   * only records it.
   */
  follow(reply: unknown, job: RecentJob | null): void {
    this.stop();
    const ref = parseJobRef(reply);
    const id = job ? recordPrint(job, ref) : null;
    if (this.#closed) return;
    if (!ref) {
      this.view = NO_NEWS_VIEW;
      return;
    }
    this.view = { text: QUEUED, tone: 'progress', final: false };
    this.#follower = new JobFollower(ref, {
      clock,
      query: askJobStatus,
      onView: (v) => {
        this.view = v;
        if (id !== null) noteStatus(id, v);
      },
    });
  }

  /** The print command failed: there is no job. */
  failed(e: unknown): void {
    this.stop();
    this.view = { text: errorText(e), tone: 'problem', final: true };
  }

  clear(): void {
    this.stop();
    this.view = null;
  }

  stop(): void {
    this.#follower?.stop();
    this.#follower = null;
  }

  /** The place is gone: nothing is followed from now on. */
  dispose(): void {
    this.#closed = true;
    this.stop();
  }
}

/* sending a job again */

export const REPRINT_NEEDS_SESSION = 'Sign in to print the order again';
export const REPRINT_NEEDS_QR = 'The QR code is no longer kept; open the QR dialog to fetch it again';

/** Why the job cannot be sent again now, or '' when it can. */
export function reprintBlocker(entry: RecentPrint): string {
  switch (entry.job.kind) {
    case 'sheet':
      return '';
    case 'document':
      return session.authToken ? '' : REPRINT_NEEDS_SESSION;
    case 'qr':
      return readStoredQr(session.vendorId) ? '' : REPRINT_NEEDS_QR;
  }
}

function sendAgain(job: RecentJob): Promise<unknown> {
  switch (job.kind) {
    case 'sheet': {
      // Every argument named, an older entry's missing ones as none.
      const args: Record<string, unknown> = {};
      for (const key of Object.keys(COMMANDS.print_sheet.args))
        args[key] = key === 'dataUrl' ? null : ((job.args as Record<string, unknown>)[key] ?? null);
      return invoke('print_sheet', args as HostArgs<'print_sheet'>);
    }
    case 'document': {
      const token = session.authToken;
      if (!token) return Promise.reject(REPRINT_NEEDS_SESSION);
      return invoke('print_document', {
        token,
        orderId: job.orderId,
        documentId: job.documentId,
        documentType: job.documentType,
        printCode: settings.printCode.read(job.orderId) ?? '',
        printer: job.printer,
        colorMode: job.colorMode,
        paperWidthIn: job.paperWidthIn,
        paperLengthIn: job.paperLengthIn,
      });
    }
    case 'qr': {
      const dataUrl = readStoredQr(session.vendorId);
      if (!dataUrl) return Promise.reject(REPRINT_NEEDS_QR);
      return invoke('print_qr', { dataUrl, printer: job.printer });
    }
  }
}

/**
 * The "Recent prints" list while it is shown: each Reprint becomes a new
 * entry at the top, followed while the list stays open.
 */
export class Reprints {
  sending = $state<Record<string, boolean>>({});
  errors = $state<Record<string, string>>({});
  #progress: PrintProgress[] = [];
  #closed = false;

  async reprint(entry: RecentPrint): Promise<void> {
    if (this.sending[entry.id]) return;
    const job = $state.snapshot(entry.job) as RecentJob;
    this.sending[entry.id] = true;
    delete this.errors[entry.id];
    try {
      const reply = await sendAgain(job);
      const progress = new PrintProgress();
      if (this.#closed) progress.dispose();
      else this.#progress.push(progress);
      progress.follow(reply, job);
    } catch (e) {
      this.errors[entry.id] = errorText(e);
    } finally {
      this.sending[entry.id] = false;
    }
  }

  dispose(): void {
    this.#closed = true;
    for (const p of this.#progress) p.dispose();
    this.#progress = [];
  }
}
