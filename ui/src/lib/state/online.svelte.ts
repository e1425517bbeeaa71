import { errorText, invoke } from '../host/invoke';
import { clock, type TimerId } from './clock';
import { Countdown } from './countdown.svelte';
import { isValidVendorId, formatVendorId } from '../online/vendorId';
import {
  INVALID_VENDOR_ID,
  OTP_LENGTH,
  RESEND_SECONDS,
  boxDigit,
  joinedCode,
  readSendResult,
  readVerifyResult,
} from '../online/otp';
import { INVALID_PRINT_CODE, normalisePrintCode } from '../online/printCode';
import { documentEntries, type DocumentEntry } from '../online/orders';
import {
  defaultPaperType,
  defaultPrinter,
  paperSizeFor,
  type PaperPreset,
} from '../online/choices';
import { COUNTDOWN_SECONDS, countdownTick, markAllConsumed } from '../online/completion';
import { settings } from './settings.svelte';
import { app, signInCompleted } from './app.svelte';

/* ------------------------------------------------------------------ sign-in */

/** What the sign-in screen needs of the shell: the page-wide Vendor ID and the hand-over. */
export interface SignInShell {
  vendorId: string;
  signInCompleted(token: string, lifetimeSeconds: number): unknown;
}

const appShell: SignInShell = {
  get vendorId() {
    return app.vendorId;
  },
  set vendorId(v: string) {
    app.vendorId = v;
  },
  signInCompleted: (token, lifetimeSeconds) => signInCompleted(token, lifetimeSeconds),
};

type Step = 'vendor' | 'otp';

/**
 * The sign-in screen's state lives at page level so that a half-finished
 * sign-in survives while the lock screen shows; logout resets it.
 */
class SignIn {
  step = $state<Step>('vendor');
  vendorError = $state('');
  requestId = $state<string | null>(null);
  boxes = $state<string[]>(emptyBoxes());
  codeError = $state('');
  sending = $state(false);
  verifying = $state(false);
  /** Bumped whenever the screen wants a code box focused; the component follows it. */
  focus = $state({ box: 0, seq: 0 });
  /** Replaceable so the screen can be tested without the shell. */
  shell: SignInShell = appShell;
  private resend = new Countdown();

  constructor() {
    this.resend.seconds = RESEND_SECONDS;
  }

  get resendCountdown(): number {
    return this.resend.seconds;
  }

  get vendorId(): string {
    return this.shell.vendorId;
  }

  get vendorIdValid(): boolean {
    return isValidVendorId(this.vendorId);
  }

  /** Formats the field's text and keeps the result; returns what the field must show. */
  typeVendorId(text: string): string {
    const formatted = formatVendorId(text);
    this.shell.vendorId = formatted;
    return formatted;
  }

  async submit(): Promise<void> {
    // Enter in the field behaves like the button, which is disabled while sending.
    if (this.sending) return;
    if (!this.vendorIdValid) {
      this.vendorError = INVALID_VENDOR_ID;
      return;
    }
    await this.sendCode();
  }

  async sendCode(): Promise<boolean> {
    this.sending = true;
    this.vendorError = '';
    this.codeError = '';
    this.boxes = emptyBoxes();
    let failure: string | null = null;
    try {
      const outcome = readSendResult(await invoke('send_otp', { vendorId: this.vendorId }));
      if (outcome.ok) {
        this.requestId = outcome.requestId;
        this.startResendCountdown();
        this.step = 'otp';
        this.focusBox(0);
      } else {
        failure = outcome.message;
      }
    } catch (e) {
      failure = errorText(e);
    } finally {
      this.sending = false;
    }
    if (failure !== null) {
      if (this.step === 'otp') this.codeError = failure;
      else this.vendorError = failure;
      return false;
    }
    return true;
  }

  /** Returns what the box must show after the keystroke. */
  typeInBox(index: number, text: string): string {
    const digit = boxDigit(text);
    this.boxes[index] = digit;
    if (digit !== '' && index < OTP_LENGTH - 1) this.focusBox(index + 1);
    if (joinedCode(this.boxes) !== null) void this.verify();
    return digit;
  }

  backspaceInBox(index: number): void {
    if (this.boxes[index] === '' && index > 0) this.focusBox(index - 1);
  }

  async verify(): Promise<void> {
    const code = joinedCode(this.boxes);
    const requestId = this.requestId;
    if (code === null || requestId === null) return;
    this.verifying = true;
    try {
      const outcome = readVerifyResult(
        await invoke('verify_otp', { vendorId: this.vendorId, requestId, otp: code }),
      );
      if (outcome.ok) {
        this.codeError = '';
        void this.shell.signInCompleted(outcome.token, outcome.expiresInSeconds);
        this.stopResendCountdown();
      } else {
        this.refuse(outcome.message);
      }
    } catch (e) {
      this.refuse(errorText(e));
    } finally {
      this.verifying = false;
    }
  }

  changeVendorId(): void {
    this.step = 'vendor';
    this.requestId = null;
    this.codeError = '';
    this.boxes = emptyBoxes();
    this.stopResendCountdown();
  }

  /** Logout: back to the Vendor ID step; the Vendor ID itself stays for the next sign-in. */
  reset(): void {
    this.changeVendorId();
  }

  private refuse(message: string): void {
    this.codeError = message;
    this.boxes = emptyBoxes();
    this.focusBox(0);
  }

  private focusBox(box: number): void {
    this.focus = { box, seq: this.focus.seq + 1 };
  }

  private startResendCountdown(): void {
    this.resend.start(RESEND_SECONDS);
  }

  private stopResendCountdown(): void {
    this.resend.stop();
  }
}

function emptyBoxes(): string[] {
  return Array.from({ length: OTP_LENGTH }, () => '');
}

export const signIn = new SignIn();

/** Called by the shell's logout. */
export function resetSignIn(): void {
  signIn.reset();
}

/* ------------------------------------------------------------ orders view */

/** What the orders view gets from the shell, read afresh at every use. */
export interface OnlineInputs {
  authToken(): string | null | undefined;
  printers(): readonly string[];
  paperPresets(): readonly PaperPreset[];
  refresh(): unknown;
}

export type ColorMode = 'Color' | 'Greyscale';

/**
 * State of one built orders view. A new one is made each time the tab is
 * built; countdown timers keep a reference to the view that started them, so
 * they run out and complete the order even after the operator has left.
 */
export class OnlineView {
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
  private timers = new Map<string, TimerId>();

  qrDialog = $state(false);
  qrImage = $state<string | null>(null);
  qrLoading = $state(false);
  qrLoadError = $state('');
  qrPrinter = $state('');
  qrPrinting = $state(false);
  qrPrintError = $state('');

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
      await invoke('print_document', {
        token,
        orderId,
        documentId: entry.id,
        documentType: entry.extension,
        printCode: settings.printCode.read(orderId) ?? '',
        printer,
        colorMode: this.colorMode,
        ...size,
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
    const result = await markAllConsumed($state.snapshot(entries), (entry) =>
      invoke('mark_consumed', { token, orderId, documentId: entry.id, printCode }),
    );
    if (result.ok) {
      settings.printCode.remove(orderId);
      delete this.documents[orderId];
      this.openOrder = null;
      void this.inputs.refresh();
    } else {
      this.completionError[orderId] = errorText(result.error);
    }
    this.removing[orderId] = false;
  }

  /* shop QR dialog */

  async openQr(): Promise<void> {
    const token = this.token;
    if (token === null) return;
    this.qrLoadError = '';
    this.qrPrinting = false;
    this.qrPrintError = '';
    this.qrPrinter = defaultPrinter(settings.onlinePrinter.read(), this.inputs.printers());
    this.qrDialog = true;
    const cached = settings.qrCode.read();
    if (cached) {
      this.qrImage = cached;
      return;
    }
    this.qrImage = null;
    this.qrLoading = true;
    try {
      const dataUrl = await invoke('fetch_qr_code', { token });
      this.qrImage = dataUrl;
      settings.qrCode.write(dataUrl);
    } catch (e) {
      this.qrLoadError = errorText(e);
    } finally {
      this.qrLoading = false;
    }
  }

  async printQr(): Promise<void> {
    const dataUrl = this.qrImage;
    if (!dataUrl || this.qrPrinter === '') return;
    this.qrPrinting = true;
    this.qrPrintError = '';
    try {
      await invoke('print_qr', { dataUrl, printer: this.qrPrinter });
      this.qrDialog = false;
    } catch (e) {
      this.qrPrintError = errorText(e);
    } finally {
      this.qrPrinting = false;
    }
  }

  closeQr(): void {
    this.qrDialog = false;
  }
}
