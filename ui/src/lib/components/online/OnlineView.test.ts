import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/svelte';
import userEvent from '@testing-library/user-event';
import OnlineView from './OnlineView.svelte';
import { FakeHost, type FakeHandlers } from '../../host/fake';
import { defaultPresets } from '../../state/presets';
import type { OrderRecord } from '../../online/orders';
import { ManualClock, resetClock, useClock } from '../../state/clock';
import { forgetPrinterPapers } from '../../state/printerPapers.svelte';
import { storeQr } from '../../state/qrStore';
import { session } from '../../state/session.svelte';
import { flush } from '../../state/testing';

const ORDER: OrderRecord = { orderId: '1', username: 'Dana', confirmationNumber: 'AB12345678', documentCount: 2 };

function show(
  props: Partial<{
    orders: OrderRecord[];
    loading: boolean;
    error: string;
    authToken: string | null;
    printers: string[];
  }>,
) {
  const onRefresh = vi.fn();
  const result = render(OnlineView, {
    orders: [],
    loading: false,
    error: '',
    onRefresh,
    authToken: 'tok',
    printers: ['Front'],
    paperPresets: defaultPresets('paper'),
    ...props,
  });
  return { ...result, onRefresh };
}

const text = (el: Element | null) => (el?.textContent ?? '').replace(/\s+/g, ' ').trim();

beforeEach(() => {
  localStorage.clear();
  new FakeHost().install();
});

describe('orders list', () => {
  it.each([
    { props: { loading: true }, list: 'Loading orders...', refresh: 'Refreshing...', refreshDisabled: true },
    { props: {}, list: 'No pending orders', refresh: 'Refresh', refreshDisabled: false },
    { props: { loading: true, orders: [ORDER] }, list: null, refresh: 'Refreshing...', refreshDisabled: true },
  ])('$list / $refresh', ({ props, list, refresh, refreshDisabled }) => {
    const { container } = show(props);
    expect(text(container.querySelector('.empty'))).toBe(list ?? '');
    const button = container.querySelector('.online-toolbar button:last-child') as HTMLButtonElement;
    expect(text(button)).toBe(refresh);
    expect(button.disabled).toBe(refreshDisabled);
    expect(container.querySelectorAll('.order-item')).toHaveLength(props.orders?.length ?? 0);
  });

  it('shows the refresh error above the kept orders and refreshes on click', async () => {
    const { container, onRefresh } = show({ orders: [ORDER], error: 'Session expired. Please log in again.' });
    expect(text(container.querySelector('.online-error'))).toBe('Session expired. Please log in again.');
    expect(text(container.querySelector('.order-header'))).toBe('▸ Dana #AB12345678 2 docs View documents');
    await userEvent.click(screen.getByRole('button', { name: /Refresh/ }));
    expect(onRefresh).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ ...ORDER, confirmationNumber: '' }, 'order-confirmation', 0],
    [{ ...ORDER, confirmationNumber: undefined, documentCount: undefined }, 'order-badge', ' docs'],
  ])('order %# without optional members', (order, cls, expected) => {
    const { container } = show({ orders: [order as OrderRecord] });
    if (typeof expected === 'number') expect(container.querySelectorAll(`.${cls}`)).toHaveLength(expected);
    else expect(container.querySelector(`.${cls}`)?.textContent).toBe(expected);
  });

  it('offers the QR dialog only with a session token; without one an order opens empty', async () => {
    const { container } = show({ orders: [ORDER], authToken: null });
    expect((screen.getByRole('button', { name: 'Generate QR for Customers' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    await userEvent.click(container.querySelector('.order-header')!);
    expect(text(container.querySelector('.order-docs'))).toBe('No documents');
    expect(container.querySelector('.modal')).toBeNull();
  });

  it('lists orders and printers exactly as received, repeated identifiers included', async () => {
    localStorage.setItem('lumora.printCode.1', 'A1010');
    new FakeHost({
      list_documents: () => ({ documents: [{ id: 'd', filename: 'f.pdf', extension: 'pdf' }] }),
    }).install();
    const { container } = show({
      orders: [ORDER, { ...ORDER, username: 'Dana again' }],
      printers: ['Front', 'Front', 'Back'],
    });
    expect(container.querySelectorAll('.order-item')).toHaveLength(2);
    await userEvent.click(container.querySelector('.order-header')!);
    await userEvent.click((await screen.findAllByTitle('f.pdf'))[0]);
    expect(text(document.querySelector('.doc-dialog-name'))).toBe('f.pdf');
    expect([...document.querySelectorAll('.modal option')].map((o) => o.textContent).slice(0, 3)).toEqual([
      'Front',
      'Front',
      'Back',
    ]);
  });
});

describe('after printing', () => {
  let clock: ManualClock;
  beforeEach(() => {
    clock = new ManualClock();
    useClock(clock);
    session.vendorId = 'AB-CD-1234';
    forgetPrinterPapers();
  });
  afterEach(() => resetClock());

  const STOPPED = {
    state: 'pending',
    reasons: ['printer-stopped'],
    printerState: 'stopped',
    printerReasons: ['paused'],
    message: 'Out of paper in tray 2',
  };

  /** A host that prints jobs to follow; the printer's answers are given. */
  function printingHost(extra: Pick<FakeHandlers, 'print_job_status' | 'printer_capabilities'>) {
    return new FakeHost({
      list_documents: () => ({ documents: [{ id: 'd', filename: 'f.pdf', extension: 'pdf' }] }),
      print_document: () => ({ printer: 'Front', jobId: 12 }),
      print_qr: () => ({ printer: 'Front', jobId: 13 }),
      ...extra,
    }).install();
  }

  it('shows the stopped job on its card, and asks nothing more once the view is gone', async () => {
    localStorage.setItem('lumora.printCode.1', 'A1010');
    const host = printingHost({ print_job_status: () => STOPPED, printer_capabilities: () => ({ papers: [] }) });
    const { container, unmount } = show({ orders: [ORDER] });
    await userEvent.click(container.querySelector('.order-header')!);
    await userEvent.click(await screen.findByTitle('f.pdf'));
    await userEvent.click(screen.getByRole('button', { name: 'Print' }));
    await flush();
    expect(container.querySelector('.modal')).toBeNull();
    const status = container.querySelector('.doc-item .job-status');
    expect(text(status)).toBe('Printer "Front" is stopped: Out of paper in tray 2');
    expect(status).toHaveClass('tone-problem');
    const statusCalls = () => host.calls.filter((c) => c.command === 'print_job_status');
    clock.advance(1000);
    await flush();
    expect(statusCalls()).toEqual([
      { command: 'print_job_status', args: { printer: 'Front', jobId: 12 } },
      { command: 'print_job_status', args: { printer: 'Front', jobId: 12 } },
    ]);
    unmount();
    clock.advance(60_000);
    await flush();
    expect(statusCalls()).toHaveLength(2);
    expect(clock.pending).toBe(0);
  });

  it('shows the QR print beside the button that opened it', async () => {
    storeQr('AB-CD-1234', 'data:image/png;base64,QUJD');
    printingHost({ print_job_status: () => ({ state: 'completed' }) });
    show({});
    await userEvent.click(screen.getByRole('button', { name: 'Generate QR for Customers' }));
    await userEvent.click(screen.getByRole('button', { name: 'Print QR' }));
    await flush();
    expect(text(document.querySelector('.qr-side .job-status'))).toBe('QR code: Printed');
  });

  const PDF_QUEUE = {
    papers: [
      { name: 'Letter', label: 'US Letter', widthIn: 8.5, lengthIn: 11 },
      { name: 'A4', label: 'A4', widthIn: 8.2677, lengthIn: 11.6929 },
      { name: '4x6', label: '4 x 6"', widthIn: 4, lengthIn: 6 },
    ],
    defaultPaper: 'Letter',
    color: true,
  };

  it.each([
    [
      'a printer that lists its papers',
      () => PDF_QUEUE,
      'not offered by this printer: prints on US Letter at true size',
      8,
    ],
    ['a printer that cannot tell', () => ({ papers: [], defaultPaper: '', color: null }), '', 0],
    [
      'a printer that is gone',
      () => {
        throw 'Printer "Front" not found';
      },
      '',
      0,
    ],
  ])('marks the papers of %s', async (_, caps, mark, marked) => {
    localStorage.setItem('lumora.printCode.1', 'A1010');
    printingHost({ printer_capabilities: caps });
    const { container } = show({ orders: [ORDER] });
    await userEvent.click(container.querySelector('.order-header')!);
    await userEvent.click(await screen.findByTitle('f.pdf'));
    await flush();
    const paper = screen.getByLabelText('Paper type') as HTMLSelectElement;
    // A4 is offered: no word under the list.
    expect(paper.value).toBe('A4');
    expect(document.querySelector('.paper-mark')).toBeNull();
    const options = [...paper.options].filter((o) => o.text.endsWith(' — not offered'));
    expect(options).toHaveLength(marked);
    await userEvent.selectOptions(paper, '5R (2L)');
    expect(text(document.querySelector('.paper-mark'))).toBe(mark);
    // Nothing is refused.
    expect((screen.getByRole('button', { name: 'Print' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
