/**
 * What a print job's status means to the operator: the host's reply read
 * defensively, and one sentence for it, in the words a counter needs ("out of
 * paper", not `media-empty-error`).
 */

/** A job as the print commands name it. */
export interface JobRef {
  printer: string;
  jobId: number;
}

export type JobState = 'pending' | 'held' | 'processing' | 'stopped' | 'completed' | 'canceled' | 'aborted' | 'unknown';

export type PrinterState = 'idle' | 'processing' | 'stopped' | 'unknown';

export interface JobStatus {
  state: JobState;
  reasons: string[];
  printerState: PrinterState;
  printerReasons: string[];
  message: string;
}

const JOB_STATES: readonly JobState[] = [
  'pending',
  'held',
  'processing',
  'stopped',
  'completed',
  'canceled',
  'aborted',
  'unknown',
];
const PRINTER_STATES: readonly PrinterState[] = ['idle', 'processing', 'stopped', 'unknown'];

/** After these the job never changes again; `unknown` too, as the server has forgotten it. */
export function isFinalState(state: JobState): boolean {
  return state === 'completed' || state === 'canceled' || state === 'aborted' || state === 'unknown';
}

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return typeof value === 'string' && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

function words(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((w): w is string => typeof w === 'string') : [];
}

/** The command's reply, or a job nobody knows anything about when it is not one. */
export function parseJobStatus(reply: unknown): JobStatus {
  const o = reply && typeof reply === 'object' ? (reply as Record<string, unknown>) : {};
  return {
    state: oneOf(o.state, JOB_STATES, 'unknown'),
    reasons: words(o.reasons),
    printerState: oneOf(o.printerState, PRINTER_STATES, 'unknown'),
    printerReasons: words(o.printerReasons).filter((r) => r !== 'none'),
    message: typeof o.message === 'string' ? o.message.trim() : '',
  };
}

/** A print command's reply: the job to follow, or null when the route gives none. */
export function parseJobRef(reply: unknown): JobRef | null {
  if (!reply || typeof reply !== 'object') return null;
  const { printer, jobId } = reply as Record<string, unknown>;
  if (typeof printer !== 'string' || typeof jobId !== 'number' || !Number.isInteger(jobId)) return null;
  return { printer, jobId };
}

/**
 * How the line reads: `progress` while it goes well, `done` when printed,
 * `problem` when the operator has to act or the job failed, `quiet` when
 * nothing more will be learnt.
 */
export type Tone = 'progress' | 'done' | 'problem' | 'quiet';

export interface JobView {
  text: string;
  tone: Tone;
  /** Nothing will change any more: following stops. */
  final: boolean;
}

export const QUEUED = 'Queued';
export const PRINTING = 'Printing';
export const PRINTED = 'Printed';
export const CANCELLED = 'The print was cancelled';
export const NOT_PRINTED = 'The printer could not print this job';
export const NO_NEWS = 'Sent; the printer gives no further news';
export const STILL_WAITING = 'Still waiting for the printer';

/** Sent through a route that gives no job to follow. */
export const NO_NEWS_VIEW: JobView = { text: NO_NEWS, tone: 'quiet', final: true };

type Sentence = (printer: string, message: string) => string;

const named = (printer: string) => `Printer "${printer}"`;
const stoppedSentence: Sentence = (p, m) => (m ? `${named(p)} is stopped: ${m}` : `${named(p)} is stopped`);

/**
 * Reason keywords that keep paper from coming out, without their grade. Low
 * supplies and other news that does not stop the printer are not here: the job
 * still prints.
 */
const REASON_SENTENCES: Record<string, Sentence> = {
  'media-empty': (p) => `${named(p)} is out of paper`,
  'media-needed': (p) => `${named(p)} is out of paper`,
  'media-jam': (p) => `${named(p)} has a paper jam`,
  'door-open': (p) => `${named(p)}: door is open`,
  'cover-open': (p) => `${named(p)}: door is open`,
  'interlock-open': (p) => `${named(p)}: door is open`,
  'toner-empty': (p) => `${named(p)} is out of toner or ink`,
  'marker-supply-empty': (p) => `${named(p)} is out of toner or ink`,
  'marker-waste-full': (p) => `${named(p)}: the waste ink or toner container is full`,
  'input-tray-missing': (p) => `${named(p)}: a paper tray is missing`,
  'output-area-full': (p) => `${named(p)}: the output tray is full`,
  offline: (p) => `${named(p)} is offline`,
  shutdown: (p) => `${named(p)} is offline`,
  // Stopped by hand (cupsdisable and the like): the reason given is in the message.
  paused: stoppedSentence,
  'moving-to-paused': stoppedSentence,
};

/** A keyword without its grade; warnings give null, they never stop a print. */
function stoppingKeyword(reason: string): string | null {
  const r = reason.trim().toLowerCase();
  if (r.endsWith('-warning')) return null;
  for (const suffix of ['-error', '-report']) if (r.endsWith(suffix)) return r.slice(0, -suffix.length);
  return r;
}

/** The sentence of the first stopping reason the table knows, printer's reasons before the job's. */
export function reasonSentence(printer: string, reasons: readonly string[], message: string): string | null {
  for (const reason of reasons) {
    const keyword = stoppingKeyword(reason);
    const sentence = keyword === null ? undefined : REASON_SENTENCES[keyword];
    if (sentence) return sentence(printer, message);
  }
  return null;
}

/** What the operator reads for a job on `printer` with this status. */
export function jobView(printer: string, s: JobStatus): JobView {
  switch (s.state) {
    case 'completed':
      return { text: PRINTED, tone: 'done', final: true };
    case 'canceled':
      return { text: CANCELLED, tone: 'problem', final: true };
    case 'aborted':
      return { text: NOT_PRINTED, tone: 'problem', final: true };
    case 'unknown':
      return NO_NEWS_VIEW;
    default:
      break;
  }
  const problem = reasonSentence(printer, [...s.printerReasons, ...s.reasons], s.message);
  if (problem) return { text: problem, tone: 'problem', final: false };
  // A failing device under the default error policy stops the queue and leaves
  // the job pending: waiting quietly for a final state would hide it.
  if (s.printerState === 'stopped' || s.state === 'stopped') {
    return { text: stoppedSentence(printer, s.message), tone: 'problem', final: false };
  }
  if (s.state === 'held') {
    const text = s.message ? `${named(printer)} holds this job: ${s.message}` : `${named(printer)} holds this job`;
    return { text, tone: 'problem', final: false };
  }
  return { text: s.state === 'processing' ? PRINTING : QUEUED, tone: 'progress', final: false };
}

/** Following has given up; the last news stays beside it when it was a problem. */
export function stillWaiting(last: JobView | null): JobView {
  const text = last && last.tone === 'problem' ? `${STILL_WAITING} (${last.text})` : STILL_WAITING;
  return { text, tone: 'problem', final: true };
}
