/**
 * The stored copy of the shop's QR code. It names the vendor it belongs to:
 * after signing in as another shop the first shop's code must never be shown
 * or printed. A copy without its Vendor ID (an older form) counts as none.
 */
import { settings } from './settings.svelte';

export function readStoredQr(vendorId: string): string | null {
  const text = settings.qrCode.read();
  if (!text) return null;
  try {
    const stored: unknown = JSON.parse(text);
    if (stored && typeof stored === 'object') {
      const { vendorId: owner, dataUrl } = stored as Record<string, unknown>;
      if (owner === vendorId && typeof dataUrl === 'string' && dataUrl !== '') return dataUrl;
    }
  } catch {
    // Not ours to read: fetched again.
  }
  return null;
}

export function storeQr(vendorId: string, dataUrl: string): void {
  settings.qrCode.write(JSON.stringify({ vendorId, dataUrl }));
}
