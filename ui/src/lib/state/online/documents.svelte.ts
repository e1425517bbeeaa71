/**
 * An order's documents in the online tab: opening an order (asking for its
 * print code when none is stored), the print-document dialog, and completing
 * the order once its documents are printed.
 */
import { errorText, invoke } from '../../host/invoke';
import { defaultPaperType, defaultPrinter, paperSizeFor } from '../../online/choices';
import { COUNTDOWN_SECONDS, countdownTick, markAllConsumed } from '../../online/completion';
import { documentEntries, type DocumentEntry } from '../../online/orders';
import { INVALID_PRINT_CODE, normalisePrintCode } from '../../online/printCode';
import { clock, type TimerId } from '../clock';
import { PrintProgress } from '../printJobs.svelte';
import type { JobView } from '../../printing/jobStatus';
import { settings } from '../settings.svelte';
import type { ColorMode, OnlineInputs } from './inputs';

/**
 * Documents already marked consumed in this run, by order: a retry after a
 * failure sends only the rest. Kept outside the views, which are built anew.
 */
let markedDocuments: Record<string, string[]> = {};

/** Logout: the next session starts from what the service lists. */
export function forgetMarkedDocuments(): void {
  markedDocuments = {};
}

function progressKey(orderId: string, documentId: string): string {
  return JSON.stringify([orderId, documentId]);
}

/**
 * State of one built orders view. A new one is made each time the tab is
 * built; countdown timers keep a reference to the view that started them, so
 * they run out and complete the order even after the operator has left.
 */
export class OrderDocuments {
  openOrder = $state<string | null>(null);
  documents = $state<Record<string, DocumentEntry[]>>({});
  documentsLoading = $state<Record<string, boolean>>({});
  documentsError = $state<Record<string, string>>({});

  codeDialog = $state(false);
  codeOrder = $state('');
  codeInput = $state('');
  codeError = $state('');

  printDialog = $state(false);
  dialogOrder = $state('');
  dialogDocument = $state<DocumentEntry | null>(null);
  printer = $state('');
  paperType = $state('');
  colorMode = $state<ColorMode>('Color');
  printing = $state(false);
  printError = $state('');

  removing = $state<Record<string, boolean>>({});
  completionError = $state<Record<string, string>>({});
  countdown = $state<Record<string, number>>({});
  // Timer bookkeeping, never shown, so not reactive.
  // eslint-disable-next-line svelte/prefer-svelte-reactivity
  private timers = new Map<string, TimerId>();
  /** One per document printed from this view, by `progressKey`. */
  private progress = $state<Record<string, PrintProgress>>({});

  constructor(private readonly inputs: OnlineInputs) {}

  private get token(): string | null {
    return this.inputs.authToken() || null;
  }

  /* orders and documents */

  toggleOrder(orderId: string): void {
    if (this.openOrder === orderId) {
      this.openOrder = null;
      return;
    }
    this.openOrder = orderId;
    if (orderId in this.documents || this.token === null) return;
    const code = settings.printCode.read(orderId);
    if (code) void this.loadDocuments(orderId, code);
    else this.askForCode(orderId);
  }

  async loadDocuments(orderId: string, printCode: string): Promise<void> {
    const token = this.token;
    if (token === null) return;
    this.documentsLoading[orderId] = true;
    delete this.documentsError[orderId];
    try {
      const listing = await invoke('list_documents', { token, orderId, printCode });
      this.documents[orderId] = documentEntries(listing);
    } catch (e) {
      this.documentsError[orderId] = errorText(e);
    } finally {
      this.documentsLoading[orderId] = false;
    }
  }

  /**
   * A refused code would otherwise stay stored and fail on every opening, as
   * the code dialog is offered only for orders without one.
   */
  enterDifferentCode(orderId: string): void {
    settings.printCode.remove(orderId);
    this.askForCode(orderId);
  }

  private askForCode(orderId: string): void {
    this.codeInput = '';
    this.codeError = '';
    this.codeOrder = orderId;
    this.codeDialog = true;
  }

  confirmCode(): void {
    const code = normalisePrintCode(this.codeInput);
    if (code === null) {
      this.codeError = INVALID_PRINT_CODE;
      return;
    }
    const orderId = this.codeOrder;
    settings.printCode.write(orderId, code);
    this.codeDialog = false;
    void this.loadDocuments(orderId, code);
  }

  cancelCode(): void {
    this.codeDialog = false;
    if (this.codeOrder === this.openOrder) this.openOrder = null;
  }

  /* print-document dialog */

  openPrintDialog(orderId: string, entry: DocumentEntry): void {
    this.dialogOrder = orderId;
    this.dialogDocument = entry;
    this.printer = defaultPrinter(settings.onlinePrinter.read(), this.inputs.printers());
    this.paperType = defaultPaperType(settings.onlinePaperType.read(), this.inputs.paperPresets());
    this.colorMode = 'Color';
    this.printError = '';
    this.printDialog = true;
  }

  /** After the printer list was read again: a choice that is gone falls back to the default printer. */
  printersChanged(): void {
    const printers = this.inputs.printers();
    if (!printers.includes(this.printer)) this.printer = defaultPrinter(settings.onlinePrinter.read(), printers);
  }

  choosePrinter(name: string): void {
    this.printer = name;
    if (name !== '') settings.onlinePrinter.write(name);
  }

  choosePaperType(name: string): void {
    this.paperType = name;
    if (name !== '') settings.onlinePaperType.write(name);
  }

  async printDocument(): Promise<void> {
    const entry = this.dialogDocument;
    const token = this.token;
    if (entry === null || token === null || this.printer === '') return;
    const orderId = this.dialogOrder;
    const printer = this.printer;
    const paperType = this.paperType;
    const size = paperSizeFor(paperType, this.inputs.paperPresets());
    this.printing = true;
    this.printError = '';
    try {
      const reply = await invoke('print_document', {
        token,
        orderId,
        documentId: entry.id,
        documentType: entry.extension,
        printCode: settings.printCode.read(orderId) ?? '',
        printer,
        colorMode: this.colorMode,
        ...size,
      });
      (this.progress[progressKey(orderId, entry.id)] ??= new PrintProgress()).follow(reply, {
        kind: 'document',
        orderId,
        documentId: entry.id,
        documentType: entry.extension,
        filename: entry.filename,
        paperType,
        ...size,
        colorMode: this.colorMode,
        printer,
      });
      this.choosePrinter(printer);
      this.choosePaperType(paperType);
      this.printDialog = false;
      this.dialogDocument = null;
    } catch (e) {
      this.printError = errorText(e);
    } finally {
      this.printing = false;
    }
  }

  /** The news of the last print of a document from this view, shown on its card. */
  printNews(orderId: string, documentId: string): JobView | null {
    return this.progress[progressKey(orderId, documentId)]?.view ?? null;
  }

  /** The order's cards are gone. */
  private stopFollowing(orderId: string): void {
    for (const [key, p] of Object.entries(this.progress)) {
      if ((JSON.parse(key) as string[])[0] !== orderId) continue;
      p.dispose();
      delete this.progress[key];
    }
  }

  /** The view is gone: its cards no longer follow their jobs. */
  dispose(): void {
    for (const p of Object.values(this.progress)) p.dispose();
    this.progress = {};
  }

  cancelPrintDialog(): void {
    this.printDialog = false;
    this.dialogDocument = null;
  }

  /* completion */

  startCountdown(orderId: string): void {
    if (this.timers.has(orderId)) return;
    this.completionError[orderId] = '';
    this.countdown[orderId] = COUNTDOWN_SECONDS;
    const timer = clock.setInterval(() => {
      const left = countdownTick(this.countdown[orderId]);
      if (left === null) {
        this.stopCountdown(orderId);
        void this.completeOrder(orderId);
      } else {
        this.countdown[orderId] = left;
      }
    }, 1000);
    this.timers.set(orderId, timer);
  }

  cancelCountdown(orderId: string): void {
    this.stopCountdown(orderId);
  }

  private stopCountdown(orderId: string): void {
    clock.clearInterval(this.timers.get(orderId));
    this.timers.delete(orderId);
    delete this.countdown[orderId];
  }

  async completeOrder(orderId: string): Promise<void> {
    const token = this.token;
    if (token === null) return;
    const entries = this.documents[orderId];
    if (!entries || entries.length === 0) return;
    const printCode = settings.printCode.read(orderId) ?? '';
    this.removing[orderId] = true;
    this.completionError[orderId] = '';
    const marked = (markedDocuments[orderId] ??= []);
    const unmarked = $state.snapshot(entries).filter((entry) => !marked.includes(entry.id));
    const result = await markAllConsumed(unmarked, async (entry) => {
      await invoke('mark_consumed', { token, orderId, documentId: entry.id, printCode });
      marked.push(entry.id);
    });
    if (result.ok) {
      delete markedDocuments[orderId];
      settings.printCode.remove(orderId);
      this.stopFollowing(orderId);
      delete this.documents[orderId];
      this.openOrder = null;
      void this.inputs.refresh();
    } else {
      this.completionError[orderId] = errorText(result.error);
    }
    this.removing[orderId] = false;
  }
}
