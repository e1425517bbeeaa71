/** The shop QR dialog: the shop's QR code, fetched once and kept, and its printing. */
import { errorText, invoke } from '../../host/invoke';
import { defaultPrinter } from '../../online/choices';
import { session } from '../session.svelte';
import { settings } from '../settings.svelte';
import { PrintProgress } from '../printJobs.svelte';
import { readStoredQr, storeQr } from '../qrStore';
import type { OnlineInputs } from './inputs';

export class ShopQr {
  open = $state(false);
  image = $state<string | null>(null);
  loading = $state(false);
  loadError = $state('');
  printer = $state('');
  printing = $state(false);
  printError = $state('');
  /** The last QR print, shown beside the button that opens the dialog. */
  readonly progress = new PrintProgress();

  constructor(private readonly inputs: Pick<OnlineInputs, 'authToken' | 'printers'>) {}

  private get token(): string | null {
    return this.inputs.authToken() || null;
  }

  async show(): Promise<void> {
    const token = this.token;
    if (token === null) return;
    this.loadError = '';
    this.printing = false;
    this.printError = '';
    this.printer = defaultPrinter(settings.onlinePrinter.read(), this.inputs.printers());
    this.open = true;
    const vendorId = session.vendorId;
    const cached = readStoredQr(vendorId);
    if (cached) {
      this.image = cached;
      return;
    }
    this.image = null;
    this.loading = true;
    try {
      const dataUrl = await invoke('fetch_qr_code', { token });
      // Signed out, or signed in as someone else, while it was on its way: not this shop's code.
      if (this.token !== token || session.vendorId !== vendorId) return;
      this.image = dataUrl;
      storeQr(vendorId, dataUrl);
    } catch (e) {
      if (this.token === token) this.loadError = errorText(e);
    } finally {
      this.loading = false;
    }
  }

  async print(): Promise<void> {
    const dataUrl = this.image;
    if (!dataUrl || this.printer === '') return;
    this.printing = true;
    this.printError = '';
    try {
      const printer = this.printer;
      const reply = await invoke('print_qr', { dataUrl, printer });
      this.progress.follow(reply, { kind: 'qr', printer });
      this.open = false;
    } catch (e) {
      this.printError = errorText(e);
    } finally {
      this.printing = false;
    }
  }

  /** After the printer list was read again: a choice that is gone falls back to the default printer. */
  printersChanged(): void {
    const printers = this.inputs.printers();
    if (!printers.includes(this.printer)) this.printer = defaultPrinter(settings.onlinePrinter.read(), printers);
  }

  close(): void {
    this.open = false;
  }

  /** The view is gone. */
  dispose(): void {
    this.progress.dispose();
  }
}

/** Logout: the next vendor may be another shop. */
export function forgetQrCode(): void {
  settings.qrCode.remove();
}
