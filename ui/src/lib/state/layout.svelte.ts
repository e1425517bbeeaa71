/** The main layout's tabs and the cooldown that keeps "Settings" closed right after a sign-in. */
import { Countdown } from './countdown.svelte';
import { refreshOrders, pendingOrders } from './online/orders.svelte';
import { SETTINGS_COOLDOWN_SECONDS, type MainTab } from './shell';

export type { MainTab } from './shell';

class Layout {
  mainTab = $state<MainTab>('photo');
  /** While running, the "Settings" main tab is disabled. */
  readonly settingsCooldown = new Countdown();
}

export const layout = new Layout();

export function showTab(tab: MainTab): void {
  if (tab === 'settings' && layout.settingsCooldown.running) return;
  layout.mainTab = tab;
  if (tab === 'online' && !pendingOrders.loaded) void refreshOrders();
}

/** A new sign-in opens on PHOTO, with "Settings" held back for a while. */
export function layoutSignedIn(): void {
  layout.mainTab = 'photo';
  layout.settingsCooldown.start(SETTINGS_COOLDOWN_SECONDS);
}

export function layoutSignedOut(): void {
  layout.mainTab = 'photo';
  layout.settingsCooldown.reset();
}
