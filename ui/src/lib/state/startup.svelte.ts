/**
 * Start-up, and the one place that ties the features to the session: each
 * feature depends on the session core only, and learns here what to do when
 * a session starts, locks or ends.
 */
import { invoke } from '../host/invoke';
import { todayUtc } from './clock';
import { layoutSignedIn, layoutSignedOut } from './layout.svelte';
import { passcodeSignedOut, restoreLockout, showLockScreen } from './lock.svelte';
import { forgetMarkedDocuments } from './online/documents.svelte';
import { forgetOrders } from './online/orders.svelte';
import { forgetQrCode } from './online/qr.svelte';
import { signIn } from './online/signin.svelte';
import { restorePhotoSettings } from './photo/search.svelte';
import { restorePresets } from './presets.svelte';
import { loadPrinters } from './printers.svelte';
import {
  adoptSavedSession,
  lockSession,
  onLocked,
  onSignedIn,
  onSignedOut,
  restoreSession,
  session,
} from './session.svelte';
import { enableWriteBack, settings } from './settings.svelte';
import { lockAtStart } from './shell';

onSignedIn(layoutSignedIn);
onLocked(showLockScreen);
onSignedOut(() => {
  signIn.reset();
  passcodeSignedOut();
  layoutSignedOut();
  forgetOrders();
  forgetMarkedDocuments();
  forgetQrCode();
});

class Startup {
  /** True once the start-up sequence has run to its end. */
  started = $state(false);
}

export const startup = new Startup();

/** The start-up sequence, run once when the view is first shown. */
export async function startUp(): Promise<void> {
  // Stored settings first; none of these reads is written back.
  restorePhotoSettings();
  const vendorId = restoreSession();
  // A saved session that is still valid.
  try {
    adoptSavedSession(await invoke('get_auth_token'));
  } catch {
    // No saved session can be read: the page starts without one.
  }
  restoreLockout();
  restorePresets();
  // A same-day session with a passcode opens at the lock screen; every other start signs in.
  if (
    lockAtStart({
      vendorId,
      passcodeHash: session.passcodeHash,
      lastLoginDate: settings.lastLoginDate.read(),
      today: todayUtc(),
    })
  ) {
    lockSession(true);
  }
  // From here on, changes of the restored settings are stored.
  enableWriteBack();
  startup.started = true;
  // Not waited for: the screens do not depend on it.
  void loadPrinters();
}
