/** The pending orders list of the online tab and its refresh. */
import { errorText, invoke } from '../../host/invoke';
import type { OrderRecord } from '../../online/orders';
import { session } from '../session.svelte';
import { SESSION_EXPIRED_TEXT } from '../shell';

class PendingOrders {
  list = $state<OrderRecord[]>([]);
  loading = $state(false);
  error = $state('');
  /** Set by the first successful load; until then each visit of the tab loads again. */
  loaded = $state(false);
}

export const pendingOrders = new PendingOrders();

export async function refreshOrders(): Promise<void> {
  if (pendingOrders.loading) return;
  const token = session.authToken;
  if (!token) {
    pendingOrders.error = SESSION_EXPIRED_TEXT;
    return;
  }
  pendingOrders.loading = true;
  pendingOrders.error = '';
  try {
    const orders = await invoke('list_orders', { token });
    pendingOrders.list = Array.isArray(orders) ? (orders as OrderRecord[]) : [];
    pendingOrders.loaded = true;
  } catch (e) {
    pendingOrders.error = errorText(e);
  } finally {
    pendingOrders.loading = false;
  }
}

export function forgetOrders(): void {
  pendingOrders.list = [];
  pendingOrders.error = '';
  pendingOrders.loaded = false;
}
