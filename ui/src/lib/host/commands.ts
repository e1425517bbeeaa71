/**
 * The page's one list of the host's commands: each command's arguments (keys
 * in the order the host decodes them, with their argument types) and the reply
 * the page reads. The invoke wrapper, the fake host and the tests take their
 * types from here; `commands.test.ts` holds it against the host's own table
 * (`commands.json`, written by `lumora-invoke --commands-json`).
 *
 * Adding a command: declare it in the host's table, add its entry below in the
 * same place, and regenerate `commands.json`.
 */
/** How the host decodes an argument; see the host's argument reader. */
export type ArgType =
  'text' | 'optionalText' | 'number' | 'optionalNumber' | 'count' | 'integer' | 'optionalBoolean' | 'optionalRect';

/** A rectangle of whole pixels; `width` and `height` are at least 1. */
export interface PixelRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

interface ArgValues {
  text: string;
  optionalText: string | null;
  number: number;
  optionalNumber: number | null;
  count: number;
  integer: number;
  /** Null counts as false. */
  optionalBoolean: boolean | null;
  optionalRect: PixelRect | null;
}

/** One image found by `search_images`. */
export interface SearchResult {
  name: string;
  path: string;
}

/** A photo made small by `read_image_thumbnail`, with the original's upright size. */
export interface Thumbnail {
  dataUrl: string;
  width: number;
  height: number;
}

/** Saved session record as `get_auth_token` answers it. */
export interface SavedSession {
  token: string;
  expiryMs: number;
}

/**
 * The job a print command made, where the print route keeps one that can be
 * followed; the print commands answer null otherwise.
 */
export interface PrintedJob {
  printer: string;
  jobId: number;
}

/** `print_job_status`'s answer; a job the print system no longer knows is `unknown`. */
export interface PrintJobStatusReply {
  state: 'pending' | 'held' | 'processing' | 'stopped' | 'completed' | 'canceled' | 'aborted' | 'unknown';
  reasons: string[];
  printerState: 'idle' | 'processing' | 'stopped' | 'unknown';
  printerReasons: string[];
  message: string;
}

/** `printer_capabilities`'s answer; no papers and a null `color` mean "not known". */
export interface PrinterCapabilitiesReply {
  papers: { name: string; label: string; widthIn: number; lengthIn: number }[];
  defaultPaper: string;
  color: boolean | null;
}

/** Stands for a command's reply type; the value itself is never read. */
function reply<R>(): R {
  return undefined as R;
}

/**
 * Vendor commands answer with the service's JSON as it came; the page reads
 * those replies defensively, so they stay `unknown` here.
 */
export const COMMANDS = {
  search_images: { args: { folder: 'text', query: 'text' }, reply: reply<SearchResult[]>() },
  read_image_as_data_url: { args: { path: 'text' }, reply: reply<string>() },
  read_image_thumbnail: { args: { path: 'text', maxSide: 'count' }, reply: reply<Thumbnail>() },
  print_sheet: {
    args: {
      // One of the two: the photo's file (read only now), or the photo itself.
      dataUrl: 'optionalText',
      path: 'optionalText',
      paperWidthIn: 'number',
      paperLengthIn: 'number',
      photoWidthCm: 'optionalNumber',
      photoLengthCm: 'optionalNumber',
      copies: 'count',
      marginCm: 'number',
      borderIn: 'number',
      printer: 'text',
      colorMode: 'text',
      // The part of the photo to print, in pixels of the photo as seen
      // upright; it must lie inside the photo. Null: the whole photo.
      crop: 'optionalRect',
      // Light grey hairlines along every cell edge, for cutting.
      cutGuides: 'optionalBoolean',
    },
    reply: reply<PrintedJob | null>(),
  },
  print_qr: { args: { dataUrl: 'text', printer: 'text' }, reply: reply<PrintedJob | null>() },
  store_auth_token: { args: { token: 'text', expiryMs: 'integer' }, reply: reply<null>() },
  get_auth_token: { args: {}, reply: reply<SavedSession | null>() },
  clear_auth_token: { args: {}, reply: reply<null>() },
  list_printers: { args: {}, reply: reply<string[]>() },
  print_job_status: { args: { printer: 'text', jobId: 'integer' }, reply: reply<PrintJobStatusReply>() },
  printer_capabilities: { args: { printer: 'text' }, reply: reply<PrinterCapabilitiesReply>() },
  send_otp: { args: { vendorId: 'text' }, reply: reply<unknown>() },
  verify_otp: { args: { vendorId: 'text', requestId: 'text', otp: 'text' }, reply: reply<unknown>() },
  list_orders: { args: { token: 'text' }, reply: reply<unknown>() },
  list_documents: { args: { token: 'text', orderId: 'text', printCode: 'text' }, reply: reply<unknown>() },
  mark_consumed: {
    args: { token: 'text', orderId: 'text', documentId: 'text', printCode: 'text' },
    reply: reply<unknown>(),
  },
  print_document: {
    args: {
      token: 'text',
      orderId: 'text',
      documentId: 'text',
      documentType: 'text',
      printCode: 'text',
      printer: 'text',
      colorMode: 'text',
      paperWidthIn: 'number',
      paperLengthIn: 'number',
    },
    reply: reply<PrintedJob | null>(),
  },
  fetch_qr_code: { args: { token: 'text' }, reply: reply<string>() },
} as const satisfies Record<string, { args: Record<string, ArgType>; reply: unknown }>;

export type CommandName = keyof typeof COMMANDS;

export interface DialogOpenOptions {
  directory: boolean;
  multiple: boolean;
}

/**
 * The one shell operation the page uses besides the commands: the folder
 * chooser. The shell answers it itself, so it is not in the host's table.
 */
interface ShellOperations {
  dialog_open: { args: { options: DialogOpenOptions }; reply: string | string[] | null };
}

export type HostCall = CommandName | keyof ShellOperations;

type ArgRecord<S extends Record<string, ArgType>> = { -readonly [K in keyof S]: ArgValues[S[K]] };
type CommandArgs<C extends CommandName> = ArgRecord<(typeof COMMANDS)[C]['args']>;

/** The argument record of a call. */
export type HostArgs<C extends HostCall> = C extends CommandName
  ? CommandArgs<C>
  : C extends keyof ShellOperations
    ? ShellOperations[C]['args']
    : never;

/** What a call resolves with. */
export type HostReply<C extends HostCall> = C extends CommandName
  ? (typeof COMMANDS)[C]['reply']
  : C extends keyof ShellOperations
    ? ShellOperations[C]['reply']
    : never;
