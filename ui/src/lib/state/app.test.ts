import { beforeEach, describe, expect, it } from 'vitest';
import { FakeHost } from '../host/fake';
import { HASH_1234, T0, TODAY, defaultHost, flush, loadPage } from './testing';

beforeEach(() => {
  localStorage.clear();
});

function seed(entries: Record<string, string>): void {
  for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
}

const SAME_DAY = {
  'lumora.vendorId': 'AB-CD-1234',
  'lumora.passcodeHash': HASH_1234,
  'lumora.lastLoginDate': TODAY,
};

describe('start-up', () => {
  it.each([
    ['nothing stored', 'sign-in', {}, null],
    ['same-day session with passcode', 'lock', SAME_DAY, null],
    [
      'valid token but no passcode',
      'sign-in',
      { ...SAME_DAY, 'lumora.passcodeHash': '' },
      { token: 't', expiryMs: T0 + 60_000 },
    ],
    [
      'passcode and token, last sign-in yesterday',
      'sign-in',
      { ...SAME_DAY, 'lumora.lastLoginDate': '2024-05-09' },
      { token: 't', expiryMs: T0 + 60_000 },
    ],
    ['passcode, signed in today, no vendor ID', 'sign-in', { ...SAME_DAY, 'lumora.vendorId': '' }, null],
    ['passcode, signed in today, token expired', 'lock', SAME_DAY, { token: 't', expiryMs: T0 - 1 }],
  ])('%s → %s', async (_, screen, stored, saved) => {
    seed(stored);
    const host = defaultHost().on('get_auth_token', () => saved);
    const p = await loadPage(host);
    expect(p.session.screen).toBe('sign-in');
    await p.startUp();
    expect(p.session.screen).toBe(screen);
  });

  it('keeps a valid saved token without opening the main layout, and expires it on time', async () => {
    const p = await loadPage(defaultHost().on('get_auth_token', () => ({ token: 'tok', expiryMs: T0 + 90_500 })));
    await p.startUp();
    expect(p.session.authToken).toBe('tok');
    expect(p.session.screen).toBe('sign-in');
    p.clock.advance(89_999);
    expect(p.session.authToken).toBe('tok');
    p.clock.advance(1);
    expect(p.session.authToken).toBeNull();
  });

  it('drops an expired saved token', async () => {
    const p = await loadPage(defaultHost().on('get_auth_token', () => ({ token: 'tok', expiryMs: T0 - 5 })));
    await p.startUp();
    expect(p.session.authToken).toBeNull();
  });

  it('goes on when the saved session cannot be read', async () => {
    seed(SAME_DAY);
    const p = await loadPage(defaultHost().on('get_auth_token', () => Promise.reject('store locked')));
    await p.startUp();
    expect(p.session.screen).toBe('lock');
    expect(p.session.authToken).toBeNull();
  });

  it('restores the stored settings without writing them back, and writes changes afterwards', async () => {
    seed({
      'lumora.selectedFolder': '/photos',
      'lumora.viewMode': 'grid',
      'lumora.vendorId': 'AB-CD-1234',
      'lumora.paperPresets': '[{"name":"Mine","width":1,"length":null}]',
      'lumora.photoPresets': '[]',
    });
    const p = await loadPage();
    const before = { ...localStorage };
    await p.startUp();
    expect({ ...localStorage }).toEqual(before);
    expect(p.photoSearch.folder).toBe('/photos');
    expect(p.photoSearch.viewMode).toBe('grid');
    expect(p.session.vendorId).toBe('AB-CD-1234');
    expect(p.presets.paper).toEqual([{ name: 'Mine', width: 1, length: null }]);
    expect(p.presets.photo).toEqual([]);

    p.addPreset('photo');
    expect(JSON.parse(localStorage.getItem('lumora.photoPresets')!)).toEqual([
      { name: 'New Size', width: 3.5, length: 4.5 },
    ]);
  });

  it('a paper list that is not JSON falls back to its own defaults and keeps the stored photo list', async () => {
    seed({ 'lumora.paperPresets': 'oops', 'lumora.photoPresets': '[{"name":"P","width":1,"length":2}]' });
    const p = await loadPage();
    await p.startUp();
    expect(p.presets.paper).toHaveLength(10);
    expect(p.presets.photo).toEqual([{ name: 'P', width: 1, length: 2 }]);
    // The next change writes the list in the right form.
    p.renamePreset('paper', 0, 'Passport');
    expect(JSON.parse(localStorage.getItem('lumora.paperPresets')!)[0].name).toBe('Passport');
  });

  it('a broken photo list after a good paper list keeps only the photo defaults', async () => {
    seed({ 'lumora.paperPresets': '[]', 'lumora.photoPresets': '{' });
    const p = await loadPage();
    await p.startUp();
    expect(p.presets.paper).toEqual([]);
    expect(p.presets.photo).toHaveLength(1);
  });

  it('asks for the printers without waiting and takes the first as chosen', async () => {
    let release!: (v: unknown) => void;
    const host = defaultHost().on('list_printers', () => new Promise((r) => (release = r)));
    const p = await loadPage(host);
    await p.startUp();
    expect(p.startup.started).toBe(true);
    expect(p.printers.names).toEqual([]);
    release(['Front', 'Back']);
    await flush();
    expect(p.printers.names).toEqual(['Front', 'Back']);
    expect(p.printers.chosen).toBe('Front');
  });

  it('leaves an empty printer list when the call fails', async () => {
    const p = await loadPage(defaultHost().on('list_printers', () => Promise.reject('no cups')));
    await p.startUp();
    await flush();
    expect(p.printers.names).toEqual([]);
    expect(p.printers.chosen).toBe('');
  });
});

async function signedIn(host: FakeHost = defaultHost()) {
  const p = await loadPage(host);
  await p.startUp();
  p.session.vendorId = 'AB-CD-1234';
  await p.signInCompleted('tok', 120);
  return p;
}

describe('sign-in completed', () => {
  it('opens the PHOTO tab, stores the vendor, the date and the token, and starts the Settings cooldown', async () => {
    const p = await signedIn();
    expect(p.session.screen).toBe('main');
    expect(p.layout.mainTab).toBe('photo');
    expect(localStorage.getItem('lumora.vendorId')).toBe('AB-CD-1234');
    expect(localStorage.getItem('lumora.lastLoginDate')).toBe(TODAY);
    expect(p.host.callsOf('store_auth_token')).toEqual([{ token: 'tok', expiryMs: T0 + 120_000 }]);
    expect(p.layout.settingsCooldown.seconds).toBe(60);
    p.showTab('settings');
    expect(p.layout.mainTab).toBe('photo');
    p.clock.advance(18_000);
    expect(p.layout.settingsCooldown.seconds).toBe(42);
    p.clock.advance(42_000);
    expect(p.layout.settingsCooldown.seconds).toBe(0);
    p.showTab('settings');
    expect(p.layout.mainTab).toBe('settings');
  });
});

describe('session expiry', () => {
  it('locks when a passcode is set and the sign-in was today', async () => {
    const p = await signedIn();
    p.session.passcodeHash = HASH_1234;
    p.lockState.entry.boxes[0] = '5';
    p.clock.advance(120_000);
    expect(p.session.screen).toBe('lock');
    expect(p.session.authToken).toBeNull();
    expect(p.lockState.entry.boxes).toEqual(['', '', '', '']);
  });

  it('logs out otherwise', async () => {
    const p = await signedIn();
    p.clock.advance(120_000);
    expect(p.session.screen).toBe('sign-in');
    expect(localStorage.getItem('lumora.lastLoginDate')).toBeNull();
    expect(p.host.callsOf('clear_auth_token')).toHaveLength(1);
  });

  it('a saved session ending on the sign-in screen keeps the code being typed', async () => {
    const p = await loadPage(defaultHost().on('get_auth_token', () => ({ token: 'old', expiryMs: T0 + 30_000 })));
    await p.startUp();
    p.signIn.typeVendorId('AB-CD-1234');
    await p.signIn.submit();
    expect(p.signIn.step).toBe('otp');
    p.signIn.code.boxes[0] = '4';
    p.signIn.code.boxes[1] = '3';
    p.clock.advance(30_000);
    expect(p.session.authToken).toBeNull();
    expect(p.host.callsOf('clear_auth_token')).toHaveLength(1);
    expect(p.signIn.step).toBe('otp');
    expect(p.signIn.code.boxes).toEqual(['4', '3', '', '']);
  });

  it('logs out when the day changed since the sign-in (UTC)', async () => {
    const p = await signedIn();
    p.session.passcodeHash = HASH_1234;
    localStorage.setItem('lumora.lastLoginDate', '2024-05-09');
    p.clock.advance(120_000);
    expect(p.session.screen).toBe('sign-in');
  });
});

describe('long sessions', () => {
  const DAY_MS = 86_400_000;

  it("a 40-day session stays in force until its end, past the timers' 24.9-day limit", async () => {
    const p = await loadPage();
    await p.startUp();
    p.session.vendorId = 'AB-CD-1234';
    await p.signInCompleted('tok', 40 * 86_400);
    p.clock.advance(1);
    expect(p.session.screen).toBe('main');
    p.clock.advance(39 * DAY_MS);
    expect(p.session.authToken).toBe('tok');
    p.clock.advance(DAY_MS - 2);
    expect(p.session.authToken).toBe('tok');
    p.clock.advance(1);
    expect(p.session.authToken).toBeNull();
    expect(p.session.screen).toBe('sign-in');
  });

  it('a 30-day saved session taken over at start-up also lasts', async () => {
    const p = await loadPage(defaultHost().on('get_auth_token', () => ({ token: 'tok', expiryMs: T0 + 30 * DAY_MS })));
    await p.startUp();
    p.clock.advance(29 * DAY_MS);
    expect(p.session.authToken).toBe('tok');
    p.clock.advance(DAY_MS);
    expect(p.session.authToken).toBeNull();
  });
});

describe('lock and logout', () => {
  it('"Lock" without a passcode opens the dialog and stays in the main layout', async () => {
    const p = await signedIn();
    p.lockWindow();
    await flush();
    expect(p.session.screen).toBe('main');
    expect(p.passcodeDialog.open).toBe(true);
    expect(p.host.callsOf('send_otp')).toEqual([{ vendorId: 'AB-CD-1234' }]);
  });

  it('"Lock" with a passcode shows the lock screen and keeps the session', async () => {
    const p = await signedIn();
    p.session.passcodeHash = HASH_1234;
    p.showTab('online');
    p.lockWindow();
    expect(p.session.screen).toBe('lock');
    expect(p.session.authToken).toBe('tok');
    expect(p.clock.pending).toBeGreaterThan(0);
  });

  it('logout clears the session-bound state and keeps the rest', async () => {
    const p = await signedIn();
    p.session.passcodeHash = HASH_1234;
    localStorage.setItem('lumora.passcodeHash', HASH_1234);
    localStorage.setItem('lumora.qrCode', 'data:image/png;base64,AA==');
    localStorage.setItem('lumora.printCode.7', 'A1010');
    localStorage.setItem('lumora.lockoutLevel', '2');
    p.addPreset('paper');
    p.showTab('online');
    await flush();
    expect(p.pendingOrders.list).toHaveLength(1);
    void p.openPasscodeDialog();

    p.signOut();
    expect(p.session.screen).toBe('sign-in');
    expect(p.session.authToken).toBeNull();
    expect(p.layout.mainTab).toBe('photo');
    expect(p.layout.settingsCooldown.seconds).toBe(0);
    expect(p.passcodeDialog.cooldown.seconds).toBe(0);
    expect(p.pendingOrders.list).toEqual([]);
    expect(p.pendingOrders.loaded).toBe(false);
    expect(localStorage.getItem('lumora.lastLoginDate')).toBeNull();
    expect(localStorage.getItem('lumora.qrCode')).toBeNull();
    expect(localStorage.getItem('lumora.vendorId')).toBe('AB-CD-1234');
    expect(localStorage.getItem('lumora.passcodeHash')).toBe(HASH_1234);
    expect(localStorage.getItem('lumora.printCode.7')).toBe('A1010');
    expect(localStorage.getItem('lumora.lockoutLevel')).toBe('2');
    expect(JSON.parse(localStorage.getItem('lumora.paperPresets')!)).toHaveLength(11);
    expect(p.session.vendorId).toBe('AB-CD-1234');
    expect(p.host.callsOf('clear_auth_token')).toHaveLength(1);
    // Every timer (session expiry, cooldowns, dialog countdown) is stopped.
    expect(p.clock.pending).toBe(0);
  });

  it('is logged out even when clearing the saved token fails', async () => {
    const p = await signedIn(defaultHost().on('clear_auth_token', () => Promise.reject('denied')));
    p.signOut();
    await flush();
    expect(p.session.screen).toBe('sign-in');
  });
});

describe('orders refresh', () => {
  it('fetches on the first visit of the online tab only until a load succeeds', async () => {
    let fail = true;
    const host = defaultHost().on('list_orders', () => (fail ? Promise.reject('503 Service Unavailable') : []));
    const p = await signedIn(host);
    p.showTab('online');
    await flush();
    expect(p.pendingOrders.error).toBe('503 Service Unavailable');
    p.showTab('photo');
    fail = false;
    p.showTab('online');
    await flush();
    expect(p.pendingOrders.error).toBe('');
    expect(p.pendingOrders.loaded).toBe(true);
    p.showTab('photo');
    p.showTab('online');
    await flush();
    expect(host.callsOf('list_orders')).toEqual([{ token: 'tok' }, { token: 'tok' }]);
  });

  it('ignores a refresh while one runs and keeps the list on failure', async () => {
    let reply: (v: unknown) => void = () => {};
    const host = defaultHost().on('list_orders', () => new Promise((r) => (reply = r)));
    const p = await signedIn(host);
    void p.refreshOrders();
    void p.refreshOrders();
    expect(p.pendingOrders.loading).toBe(true);
    reply([{ orderId: '9', username: 'u', confirmationNumber: 'c', documentCount: 2 }]);
    await flush();
    expect(host.callsOf('list_orders')).toHaveLength(1);
    host.on('list_orders', () => Promise.reject('boom'));
    await p.refreshOrders();
    expect(p.pendingOrders.list).toHaveLength(1);
    expect(p.pendingOrders.error).toBe('boom');
    expect(p.pendingOrders.loading).toBe(false);
  });

  it('reports the expired session without a call when there is no token', async () => {
    const p = await loadPage();
    await p.startUp();
    await p.refreshOrders();
    expect(p.pendingOrders.error).toBe(
      'Your online session has expired. Log out and sign in again with OTP to view orders.',
    );
    expect(p.host.callsOf('list_orders')).toHaveLength(0);
  });
});
