import { beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/svelte';
import userEvent from '@testing-library/user-event';
import OnlineView from './OnlineView.svelte';
import { FakeHost } from '../../host/fake';
import { defaultPresets } from '../../state/presets';
import type { OrderRecord } from '../../online/orders';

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
