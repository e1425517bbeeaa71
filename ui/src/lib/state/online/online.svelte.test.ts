import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { FakeHost } from '../../host/fake';
import { ManualClock, resetClock, useClock } from '../clock';
import { OrderDocuments, forgetMarkedDocuments } from './documents.svelte';
import { ShopQr } from './qr.svelte';
import { session } from '../session.svelte';
import { signIn, type SignInShell } from './signin.svelte';
import { defaultPresets, type Preset } from '../presets';
import { flush, settle } from '../testing';

let clock: ManualClock;
let host: FakeHost;

beforeEach(() => {
  localStorage.clear();
  clock = new ManualClock();
  useClock(clock);
  host = new FakeHost().install();
});

afterEach(() => {
  resetClock();
});

function makeView(opts: { token?: string | null; printers?: string[]; presets?: Preset[] } = {}) {
  const refresh = vi.fn();
  const inputs = {
    token: opts.token === undefined ? 'tok' : opts.token,
    printers: opts.printers ?? ['Front', 'Back'],
    presets: opts.presets ?? defaultPresets('paper'),
  };
  const view = new OrderDocuments({
    authToken: () => inputs.token,
    printers: () => inputs.printers,
    paperPresets: () => inputs.presets,
    refresh,
  });
  const qr = new ShopQr({ authToken: () => inputs.token, printers: () => inputs.printers });
  return { view, qr, refresh, inputs };
}

const listing = (...ids: string[]) => ({
  documents: ids.map((id) => ({ id, filename: `${id}.pdf`, extension: 'pdf' })),
});

describe('sign-in', () => {
  let shell: SignInShell & { completed: Array<[string, number]> };

  beforeEach(() => {
    shell = {
      vendorId: '',
      completed: [],
      signInCompleted(token, seconds) {
        this.completed.push([token, seconds]);
      },
    };
    signIn.shell = shell;
    signIn.reset();
    signIn.vendorError = '';
  });

  it('refuses an incomplete Vendor ID without calling the host', async () => {
    signIn.typeVendorId('ab-cd-12');
    await signIn.submit();
    expect(signIn.vendorError).toBe('Enter a valid Vendor ID (AA-AA-0000)');
    expect(host.calls).toEqual([]);
  });

  it('sends, counts down the resend offer, and takes a refused code without losing the request', async () => {
    host
      .on('send_otp', () => ({ success: true, requestId: 'r1' }))
      .on('verify_otp', ({ otp }) =>
        otp === '1234'
          ? { success: true, token: 'T', expiresInSeconds: 600 }
          : { success: false, message: 'Wrong code' },
      );
    signIn.typeVendorId('ab12cd3456');
    await signIn.submit();
    expect(host.callsOf('send_otp')).toEqual([{ vendorId: 'AB-CD-3456' }]);
    expect(signIn.step).toBe('otp');
    expect(signIn.resendCountdown).toBe(40);
    clock.advance(39_000);
    expect(signIn.resendCountdown).toBe(1);
    clock.advance(1_000);
    expect(signIn.resendCountdown).toBe(0);
    expect(clock.pending).toBe(0);

    for (const [i, d] of ['9', '9', '9', '9'].entries()) signIn.code.type(i, d);
    await settle();
    expect(signIn.codeError).toBe('Wrong code');
    expect(signIn.code.boxes).toEqual(['', '', '', '']);
    expect(signIn.requestId).toBe('r1');

    for (const [i, d] of ['1', '2', '3', '4'].entries()) signIn.code.type(i, d);
    await settle();
    expect(host.callsOf('verify_otp').at(-1)).toEqual({ vendorId: 'AB-CD-3456', requestId: 'r1', otp: '1234' });
    expect(shell.completed).toEqual([['T', 600]]);
  });

  it('shows a failed resend in the code step and offers the resend again at once', async () => {
    host.on('send_otp', () => ({ success: true, requestId: 'r1' }));
    signIn.typeVendorId('AB-CD-1234');
    await signIn.submit();
    clock.advance(40_000);
    host.on('send_otp', () => {
      throw 'Request failed with status 503 Service Unavailable';
    });
    await signIn.sendCode();
    expect(signIn.step).toBe('otp');
    expect(signIn.codeError).toBe('Request failed with status 503 Service Unavailable');
    expect(signIn.vendorError).toBe('');
    expect(signIn.resendCountdown).toBe(0);
  });

  it('a letter in a code box leaves it empty and does not move on', async () => {
    document.body.innerHTML = [0, 1, 2, 3].map((i) => `<input id="otp-box-${i}">`).join('');
    document.getElementById('otp-box-1')!.focus();
    expect(signIn.code.type(1, 'x')).toBe('');
    await flush();
    expect(document.activeElement?.id).toBe('otp-box-1');
  });

  it('logout returns to the Vendor ID step, keeps the ID and stops the countdown', async () => {
    host.on('send_otp', () => ({ success: true, requestId: 'r1' }));
    signIn.typeVendorId('AB-CD-1234');
    await signIn.submit();
    signIn.code.type(0, '5');
    signIn.reset();
    expect(signIn.step).toBe('vendor');
    expect(signIn.requestId).toBeNull();
    expect(signIn.code.boxes).toEqual(['', '', '', '']);
    expect(shell.vendorId).toBe('AB-CD-1234');
    expect(clock.pending).toBe(0);
  });
});

describe('orders view', () => {
  it('asks for the code once, stores it upper-cased and lists the documents once', async () => {
    host.on('list_documents', () => listing('d1'));
    const { view } = makeView();
    view.toggleOrder('42');
    expect(view.codeDialog).toBe(true);
    view.codeInput = 'AB123';
    view.confirmCode();
    expect(view.codeError).toBe('Enter a valid code: 1 uppercase letter followed by 4 digits (e.g. A1010)');
    view.codeInput = '  a1010 ';
    view.confirmCode();
    await settle();
    expect(localStorage.getItem('lumora.printCode.42')).toBe('A1010');
    expect(host.callsOf('list_documents')).toEqual([{ token: 'tok', orderId: '42', printCode: 'A1010' }]);
    view.toggleOrder('42');
    view.toggleOrder('42');
    expect(view.openOrder).toBe('42');
    expect(host.callsOf('list_documents')).toHaveLength(1);
  });

  it('a refused stored code can be replaced from the documents area', async () => {
    localStorage.setItem('lumora.printCode.7', 'B2222');
    host.on('list_documents', ({ printCode }) => {
      if (printCode === 'B2222') throw 'Order not found.';
      return listing('x');
    });
    const { view } = makeView();
    view.toggleOrder('7');
    await settle();
    expect(view.documentsError['7']).toBe('Order not found.');
    expect(view.codeDialog).toBe(false);

    view.enterDifferentCode('7');
    expect(localStorage.getItem('lumora.printCode.7')).toBeNull();
    expect(view.codeDialog).toBe(true);
    view.codeInput = 'c3333';
    view.confirmCode();
    await settle();
    expect(view.documentsError['7']).toBeUndefined();
    expect(view.documents['7'].map((d) => d.id)).toEqual(['x']);
    expect(localStorage.getItem('lumora.printCode.7')).toBe('C3333');
  });

  it('cancelling the code dialog closes the order; without a token nothing is asked or loaded', () => {
    const { view, inputs } = makeView();
    view.toggleOrder('1');
    view.cancelCode();
    expect(view.openOrder).toBeNull();
    inputs.token = null;
    view.toggleOrder('1');
    expect(view.openOrder).toBe('1');
    expect(view.codeDialog).toBe(false);
    expect(host.calls).toEqual([]);
  });
});

describe('print-document dialog', () => {
  it.each([
    { stored: 'Back', printers: ['Front', 'Back'], printer: 'Back' },
    { stored: 'Gone', printers: ['Front', 'Back'], printer: 'Front' },
    { stored: null, printers: [], printer: '' },
  ])('starts on $printer with stored $stored', ({ stored, printers, printer }) => {
    if (stored) localStorage.setItem('lumora.onlinePrinter', stored);
    const { view } = makeView({ printers });
    view.openPrintDialog('1', { id: 'd', filename: 'f', extension: 'pdf' });
    expect(view.printer).toBe(printer);
    expect(view.paperType).toBe('A4');
  });

  it('sends the entry, code and preset size, then remembers the choices', async () => {
    localStorage.setItem('lumora.printCode.9', 'A1010');
    host.on('print_document', () => null);
    const presets: Preset[] = [
      { name: 'Wide', width: null, length: 8 },
      { name: 'A4', width: 8.27, length: 11.69 },
    ];
    const { view } = makeView({ presets });
    view.openPrintDialog('9', { id: 'd-77', filename: 'scan.JPG', extension: 'JPG' });
    view.choosePaperType('Wide');
    view.colorMode = 'Greyscale';
    await view.printDocument();
    expect(host.callsOf('print_document')).toEqual([
      {
        token: 'tok',
        orderId: '9',
        documentId: 'd-77',
        documentType: 'JPG',
        printCode: 'A1010',
        printer: 'Front',
        colorMode: 'Greyscale',
        paperWidthIn: 4,
        paperLengthIn: 8,
      },
    ]);
    expect(view.printDialog).toBe(false);
    expect(localStorage.getItem('lumora.onlinePrinter')).toBe('Front');
    expect(localStorage.getItem('lumora.onlinePaperType')).toBe('Wide');
  });

  it('a failed print keeps the dialog open with the error', async () => {
    host.on('print_document', () => {
      throw 'Failed to fetch document (status 404 Not Found)';
    });
    const { view } = makeView();
    view.openPrintDialog('9', { id: 'd', filename: 'f', extension: 'pdf' });
    await view.printDocument();
    expect(view.printDialog).toBe(true);
    expect(view.printError).toBe('Failed to fetch document (status 404 Not Found)');
    expect(view.printing).toBe(false);
  });
});

describe('completion', () => {
  async function viewWithDocs(...ids: string[]) {
    localStorage.setItem('lumora.printCode.5', 'A1010');
    host.on('list_documents', () => listing(...ids));
    const made = makeView();
    made.view.toggleOrder('5');
    await settle();
    return made;
  }

  it('marks every document in order five seconds after the click, then forgets the order', async () => {
    host.on('mark_consumed', () => null);
    const { view, refresh } = await viewWithDocs('a', 'b', 'c');
    view.startCountdown('5');
    const shown = [view.countdown['5']];
    for (let s = 0; s < 4; s++) {
      clock.advance(1000);
      shown.push(view.countdown['5']);
    }
    expect(shown).toEqual([5, 4, 3, 2, 1]);
    expect(host.callsOf('mark_consumed')).toEqual([]);
    clock.advance(1000);
    await settle();
    expect(host.callsOf('mark_consumed').map((a) => a.documentId)).toEqual(['a', 'b', 'c']);
    expect(host.callsOf('mark_consumed')[0]).toEqual({
      token: 'tok',
      orderId: '5',
      documentId: 'a',
      printCode: 'A1010',
    });
    expect(localStorage.getItem('lumora.printCode.5')).toBeNull();
    expect(view.documents['5']).toBeUndefined();
    expect(view.openOrder).toBeNull();
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(clock.pending).toBe(0);
  });

  beforeEach(() => {
    forgetMarkedDocuments();
  });

  it('stops at a failing second document and keeps the code and the cards; a retry sends only the rest', async () => {
    let refuse = true;
    host.on('mark_consumed', ({ documentId }) => {
      if (documentId === 'b' && refuse) throw 'Failed to mark consumed (status 401 Unauthorized)';
      return null;
    });
    const { view, refresh } = await viewWithDocs('a', 'b', 'c');
    view.startCountdown('5');
    clock.advance(5000);
    await settle();
    expect(host.callsOf('mark_consumed').map((a) => a.documentId)).toEqual(['a', 'b']);
    expect(view.completionError['5']).toBe('Failed to mark consumed (status 401 Unauthorized)');
    expect(view.removing['5']).toBe(false);
    expect(view.documents['5']).toHaveLength(3);
    expect(localStorage.getItem('lumora.printCode.5')).toBe('A1010');
    expect(view.openOrder).toBe('5');
    expect(refresh).not.toHaveBeenCalled();

    refuse = false;
    view.startCountdown('5');
    clock.advance(5000);
    await settle();
    expect(host.callsOf('mark_consumed').map((a) => a.documentId)).toEqual(['a', 'b', 'b', 'c']);
    expect(view.documents['5']).toBeUndefined();
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it('cancel at two seconds sends nothing; a second start while counting is ignored', async () => {
    const { view } = await viewWithDocs('a');
    view.startCountdown('5');
    clock.advance(1000);
    view.startCountdown('5');
    expect(view.countdown['5']).toBe(4);
    clock.advance(1000);
    view.cancelCountdown('5');
    expect(view.countdown['5']).toBeUndefined();
    clock.advance(10_000);
    await settle();
    expect(host.callsOf('mark_consumed')).toEqual([]);
    expect(clock.pending).toBe(0);
  });

  it('runs out without any call when the session token is gone by then', async () => {
    const { view, inputs } = await viewWithDocs('a');
    view.startCountdown('5');
    inputs.token = null;
    clock.advance(5000);
    await settle();
    expect(host.callsOf('mark_consumed')).toEqual([]);
    expect(view.countdown['5']).toBeUndefined();
    flushSync();
  });
});

describe('shop QR dialog', () => {
  beforeEach(() => {
    session.vendorId = 'AB-CD-1234';
  });

  it('fetches only while nothing is cached, and a failed fetch stores nothing', async () => {
    let fail = true;
    host.on('fetch_qr_code', () => {
      if (fail) throw 'Failed to fetch QR code (status 500 Internal Server Error)';
      return 'data:image/png;base64,AAAA';
    });
    const { qr } = makeView();
    await qr.show();
    expect(qr.loadError).toBe('Failed to fetch QR code (status 500 Internal Server Error)');
    expect(localStorage.getItem('lumora.qrCode')).toBeNull();
    qr.close();
    fail = false;
    await qr.show();
    expect(qr.image).toBe('data:image/png;base64,AAAA');
    expect(JSON.parse(localStorage.getItem('lumora.qrCode')!)).toEqual({
      vendorId: 'AB-CD-1234',
      dataUrl: 'data:image/png;base64,AAAA',
    });
    qr.close();
    await qr.show();
    expect(host.callsOf('fetch_qr_code')).toHaveLength(2);
  });

  it("keeps one shop's code from another: the copy belongs to its Vendor ID", async () => {
    host.on('fetch_qr_code', () => `data:image/png;base64,${session.vendorId === 'AB-CD-1234' ? 'AAAA' : 'BBBB'}`);
    const { qr } = makeView();
    await qr.show();
    expect(qr.image).toBe('data:image/png;base64,AAAA');
    qr.close();
    session.vendorId = 'XY-ZW-9876';
    await qr.show();
    expect(qr.image).toBe('data:image/png;base64,BBBB');
    expect(host.callsOf('fetch_qr_code')).toHaveLength(2);
    // A copy in the older form, without its Vendor ID, is fetched again.
    localStorage.setItem('lumora.qrCode', 'data:image/png;base64,OLD');
    qr.close();
    await qr.show();
    expect(qr.image).toBe('data:image/png;base64,BBBB');
  });

  it('drops a fetch that ends after sign-out or after the Vendor ID changed', async () => {
    let release: (v: string) => void = () => undefined;
    host.on('fetch_qr_code', () => new Promise<string>((r) => (release = r)));
    const { qr, inputs } = makeView();
    const first = qr.show();
    inputs.token = null; // signed out meanwhile
    release('data:image/png;base64,AAAA');
    await first;
    expect(qr.image).toBeNull();
    expect(localStorage.getItem('lumora.qrCode')).toBeNull();

    inputs.token = 'tok';
    const second = qr.show();
    session.vendorId = 'XY-ZW-9876';
    release('data:image/png;base64,AAAA');
    await second;
    expect(qr.image).toBeNull();
    expect(localStorage.getItem('lumora.qrCode')).toBeNull();
  });

  it('prints on the chosen printer without remembering it', async () => {
    localStorage.setItem(
      'lumora.qrCode',
      JSON.stringify({ vendorId: 'AB-CD-1234', dataUrl: 'data:image/png;base64,QQ' }),
    );
    localStorage.setItem('lumora.onlinePrinter', 'Gone');
    host.on('print_qr', () => null);
    const { qr } = makeView();
    await qr.show();
    expect(qr.printer).toBe('Front');
    qr.printer = 'Back';
    await qr.print();
    expect(host.callsOf('print_qr')).toEqual([{ dataUrl: 'data:image/png;base64,QQ', printer: 'Back' }]);
    expect(qr.open).toBe(false);
    expect(localStorage.getItem('lumora.onlinePrinter')).toBe('Gone');
  });
});
