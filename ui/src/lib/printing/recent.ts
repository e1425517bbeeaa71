/**
 * "Recent prints": the day's last jobs, newest first, as kept in local
 * storage. Each entry holds what is needed to send the same job again (the
 * photo's file, never the photo; the order and document, never the session or
 * the print code) and the job's last known state.
 */
import { COMMANDS, type HostArgs } from '../host/commands';
import type { JobRef, JobView, Tone } from './jobStatus';

export const RECENT_LIMIT = 20;

/** A photo sheet: the `print_sheet` arguments as sent, the photo by its file only. */
export interface SheetJob {
  kind: 'sheet';
  name: string;
  paperType: string;
  photoPreset: string;
  args: Omit<HostArgs<'print_sheet'>, 'dataUrl'> & { path: string };
}

export interface DocumentJob {
  kind: 'document';
  orderId: string;
  documentId: string;
  documentType: string;
  filename: string;
  paperType: string;
  paperWidthIn: number;
  paperLengthIn: number;
  colorMode: string;
  printer: string;
}

/** The shop's QR code; the image itself stays in its own store. */
export interface QrJob {
  kind: 'qr';
  printer: string;
}

export type RecentJob = SheetJob | DocumentJob | QrJob;

export interface RecentPrint {
  id: string;
  /** When it was sent, in milliseconds since the epoch. */
  at: number;
  job: RecentJob;
  /** The job the printer gave, to tell it apart from others at the counter. */
  jobRef: JobRef | null;
  status: { text: string; tone: Tone };
}

export function jobPrinter(job: RecentJob): string {
  return job.kind === 'sheet' ? job.args.printer : job.printer;
}

/** The shop's day, as the clock on the counter's wall shows it. */
export function localDay(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/* reading the stored list: anything unexpected is dropped, entry by entry */

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v);
const isText = (v: unknown): v is string => typeof v === 'string';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const TONES: readonly Tone[] = ['progress', 'done', 'problem', 'quiet'];

/**
 * Only the arguments `print_sheet` takes, so an entry written by another
 * version sends nothing the host does not know; the photo goes by its file.
 */
function sheetArgs(v: unknown): SheetJob['args'] | null {
  if (!isObj(v) || !isText(v.path) || v.path === '' || !isText(v.printer) || !isText(v.colorMode)) return null;
  if (!isNumber(v.paperWidthIn) || !isNumber(v.paperLengthIn) || !isNumber(v.copies)) return null;
  const args: Obj = {};
  for (const key of Object.keys(COMMANDS.print_sheet.args)) if (key !== 'dataUrl' && key in v) args[key] = v[key];
  return args as SheetJob['args'];
}

function readJob(v: unknown): RecentJob | null {
  if (!isObj(v)) return null;
  switch (v.kind) {
    case 'sheet': {
      const args = sheetArgs(v.args);
      if (!args) return null;
      return {
        kind: 'sheet',
        name: isText(v.name) ? v.name : args.path,
        paperType: isText(v.paperType) ? v.paperType : '',
        photoPreset: isText(v.photoPreset) ? v.photoPreset : '',
        args,
      };
    }
    case 'document': {
      const {
        orderId,
        documentId,
        documentType,
        filename,
        paperType,
        paperWidthIn,
        paperLengthIn,
        colorMode,
        printer,
      } = v;
      if (![orderId, documentId, documentType, filename, paperType, colorMode, printer].every(isText)) return null;
      if (!isNumber(paperWidthIn) || !isNumber(paperLengthIn)) return null;
      return {
        kind: 'document',
        orderId: orderId as string,
        documentId: documentId as string,
        documentType: documentType as string,
        filename: filename as string,
        paperType: paperType as string,
        paperWidthIn,
        paperLengthIn,
        colorMode: colorMode as string,
        printer: printer as string,
      };
    }
    case 'qr':
      return isText(v.printer) ? { kind: 'qr', printer: v.printer } : null;
    default:
      return null;
  }
}

function readEntry(v: unknown): RecentPrint | null {
  if (!isObj(v) || !isText(v.id) || !isNumber(v.at)) return null;
  const job = readJob(v.job);
  if (!job) return null;
  const ref = isObj(v.jobRef) && isText(v.jobRef.printer) && Number.isInteger(v.jobRef.jobId) ? v.jobRef : null;
  const status = isObj(v.status) ? v.status : {};
  return {
    id: v.id,
    at: v.at,
    job,
    jobRef: ref ? { printer: ref.printer as string, jobId: ref.jobId as number } : null,
    status: {
      text: isText(status.text) ? status.text : '',
      tone: TONES.includes(status.tone as Tone) ? (status.tone as Tone) : 'quiet',
    },
  };
}

/** Today's entries of the stored text, newest first, at most `RECENT_LIMIT`. */
export function parseRecentPrints(text: string | null, nowMs: number): RecentPrint[] {
  if (!text) return [];
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(data)) return [];
  const today = localDay(nowMs);
  return data
    .map(readEntry)
    .filter((e): e is RecentPrint => e !== null && localDay(e.at) === today)
    .sort((a, b) => b.at - a.at)
    .slice(0, RECENT_LIMIT);
}

/** The list with a new job in front; yesterday's jobs and the oldest beyond the limit leave. */
export function withPrint(list: readonly RecentPrint[], entry: RecentPrint): RecentPrint[] {
  const today = localDay(entry.at);
  return [entry, ...list.filter((e) => e.id !== entry.id && localDay(e.at) === today)].slice(0, RECENT_LIMIT);
}

export function withStatus(list: readonly RecentPrint[], id: string, view: JobView): RecentPrint[] {
  return list.map((e) => (e.id === id ? { ...e, status: { text: view.text, tone: view.tone } } : e));
}

/* what the list shows */

const num = (n: number | null | undefined) => (isNumber(n) ? String(Math.round(n * 100) / 100) : '?');

/** What was printed, in one line. */
export function jobSummary(job: RecentJob): string {
  switch (job.kind) {
    case 'sheet': {
      const a = job.args;
      const paper = `${job.paperType ? `${job.paperType} ` : ''}${num(a.paperWidthIn)} × ${num(a.paperLengthIn)} in`;
      const photo =
        a.photoWidthCm == null && a.photoLengthCm == null
          ? 'whole page'
          : `${num(a.photoWidthCm)} × ${num(a.photoLengthCm)} cm`;
      const parts = [paper, `${a.copies} ${a.copies === 1 ? 'copy' : 'copies'} of ${photo}`, a.colorMode];
      if (a.crop) parts.push('cropped');
      if (a.cutGuides === true) parts.push('cut guides');
      return parts.join(' · ');
    }
    case 'document':
      return [
        `${job.paperType ? `${job.paperType} ` : ''}${num(job.paperWidthIn)} × ${num(job.paperLengthIn)} in`,
        job.colorMode,
      ].join(' · ');
    case 'qr':
      return '3 × 3 in';
  }
}

/** Which photo, document or code it was. */
export function jobTitle(job: RecentJob): string {
  switch (job.kind) {
    case 'sheet':
      return job.name;
    case 'document':
      return `${job.filename} (order ${job.orderId})`;
    case 'qr':
      return 'Shop QR code';
  }
}

/** "14:05" in the shop's time. */
export function timeOfDay(ms: number): string {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}
