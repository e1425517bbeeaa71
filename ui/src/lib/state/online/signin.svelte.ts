/**
 * The vendor sign-in screen: the Vendor ID step and the one-time password
 * step. Its state lives at page level so that a half-finished sign-in survives
 * while the lock screen shows; logout resets it.
 */
import { errorText, invoke } from '../../host/invoke';
import { INVALID_VENDOR_ID, RESEND_SECONDS, readSendResult, readVerifyResult } from '../../online/otp';
import { formatVendorId, isValidVendorId } from '../../online/vendorId';
import { CodeEntry } from '../codeEntry.svelte';
import { Countdown } from '../countdown.svelte';
import { session, signInCompleted } from '../session.svelte';

/** What the sign-in screen needs of the session: the page-wide Vendor ID and the hand-over. */
export interface SignInShell {
  vendorId: string;
  signInCompleted(token: string, lifetimeSeconds: number): unknown;
}

const sessionShell: SignInShell = {
  get vendorId() {
    return session.vendorId;
  },
  set vendorId(v: string) {
    session.vendorId = v;
  },
  signInCompleted: (token, lifetimeSeconds) => signInCompleted(token, lifetimeSeconds),
};

type Step = 'vendor' | 'otp';

export class SignIn {
  step = $state<Step>('vendor');
  vendorError = $state('');
  requestId = $state<string | null>(null);
  readonly code = new CodeEntry('otp-box', { complete: () => void this.verify() });
  codeError = $state('');
  sending = $state(false);
  verifying = $state(false);
  /** Replaceable so the screen can be tested without the session. */
  shell: SignInShell = sessionShell;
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
    this.code.clear();
    let failure: string | null = null;
    try {
      const outcome = readSendResult(await invoke('send_otp', { vendorId: this.vendorId }));
      if (outcome.ok) {
        this.requestId = outcome.requestId;
        this.resend.start(RESEND_SECONDS);
        this.step = 'otp';
        this.code.focus();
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

  async verify(): Promise<void> {
    const code = this.code.code;
    const requestId = this.requestId;
    if (code === null || requestId === null) return;
    this.verifying = true;
    try {
      const outcome = readVerifyResult(await invoke('verify_otp', { vendorId: this.vendorId, requestId, otp: code }));
      if (outcome.ok) {
        this.codeError = '';
        void this.shell.signInCompleted(outcome.token, outcome.expiresInSeconds);
        this.resend.stop();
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
    this.code.clear();
    this.resend.stop();
  }

  /** Logout: back to the Vendor ID step; the Vendor ID itself stays for the next sign-in. */
  reset(): void {
    this.changeVendorId();
  }

  private refuse(message: string): void {
    this.codeError = message;
    this.code.clear();
    this.code.focus();
  }
}

export const signIn = new SignIn();
