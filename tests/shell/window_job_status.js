// Runs inside the real window (through window_probe) at its first size, with
// PHOTOS (a folder holding probe.png) and HOLD_MS set ahead of it: signs in,
// opens the photo, sets up a sheet and prints it on the private scheduler's
// stopped queue "lumora-test", then waits for the stop in words in the
// preview. Only the vendor's commands are answered here; files, printers and
// the job go to the real host. Returns "pass: SENTENCE" or the first fault.
const real = window.__lumora_invoke;
const answers = {
  send_otp: () => ({ success: true, requestId: 'probe' }),
  verify_otp: () => ({ success: true, token: 'probe-token', expiresInSeconds: 3600 }),
  store_auth_token: () => null,
  list_orders: () => [],
  dialog_open: () => PHOTOS,
};
window.__lumora_invoke = (command, args, options) =>
  command in answers ? Promise.resolve(answers[command](args)) : real(command, args, options);
// The one-second countdowns (the Settings tab's cooldown) run fast; the job's
// own one-second questions keep their pace (they use setTimeout).
const setIntervalReal = window.setInterval.bind(window);
window.setInterval = (fn, ms, ...rest) => setIntervalReal(fn, ms === 1000 ? 2 : ms, ...rest);

const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
const later = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, test, ms = 20000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const v = test();
    if (v) return v;
    await frame();
  }
  throw new Error('never came: ' + what);
}
const $ = (s) => document.querySelector(s);
const type = (el, text) => {
  el.focus();
  el.value = text;
  el.dispatchEvent(new Event('input', { bubbles: true }));
};
const choose = (el, value) => {
  el.value = value;
  el.dispatchEvent(new Event('change', { bubbles: true }));
};
const button = (root, text) =>
  [...root.querySelectorAll('button')].find((b) => b.textContent.replace(/\s+/g, ' ').trim() === text);
const inView = (el, what) => {
  const r = el.getBoundingClientRect();
  if (r.width === 0 || r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) {
    throw new Error(`${what} lies outside the ${innerWidth} x ${innerHeight} window: ${JSON.stringify(r)}`);
  }
};
const pane = () => $('.tab-pane:not(.hidden)');

try {
  if (innerWidth !== 800 || innerHeight !== 600) throw new Error(`window opened at ${innerWidth} x ${innerHeight}`);

  type(await until('Vendor ID field', () => $('.phone-input')), 'AB-CD-1234');
  (await until('Send OTP enabled', () => $('.phone-submit:not(:disabled)'))).click();
  await until('code boxes', () => $('.otp-box'));
  [...document.querySelectorAll('.otp-box')].forEach((box, i) => type(box, String(i + 1)));
  await until('main layout', () => $('.app-header'));

  const settingsTab = await until('Settings enabled', () => {
    const b = button(document, 'Settings');
    return b && !b.disabled ? b : null;
  });
  settingsTab.click();
  (await until('Browse', () => button(document, 'Browse'))).click();
  await until('folder chosen', () => document.body.textContent.includes(PHOTOS));
  button(document, 'PHOTO').click();

  type(await until('search field', () => $('.search-field:not(:disabled)')), 'probe');
  (await until('Search enabled', () => $('.search-button:not(:disabled)'))).click();
  (await until('result', () => button(document, 'Show'))).click();
  (await until('image tab', () => pane()?.querySelector('.image-print'))).click();
  const dialog = await until('print dialog', () => $('.modal.print-dialog'));
  choose(dialog.querySelector('#print-paper-type'), '4R (KG)');
  await frame();
  button(dialog, 'Preview to Print').click();

  await until('preview', () => pane()?.querySelector('.paper-preview'));
  choose(await until('lumora-test listed', () => {
    const s = pane().querySelector('.printer-select');
    return s && [...s.options].some((o) => o.value === 'lumora-test') ? s : null;
  }), 'lumora-test');
  await frame();
  const print = pane().querySelector('.print-button');
  inView(print, 'PRINT');
  print.click();

  const expected = 'Printer "lumora-test" is stopped: Out of paper in tray 2';
  const line = await until('the stop in words', () => {
    const s = pane().querySelector('.job-status');
    return s && s.textContent.includes(expected) ? s : null;
  });
  inView(line, 'the job\'s news');
  if (!line.classList.contains('tone-problem')) throw new Error(`the news is not shown as a problem: ${line.className}`);
  if (line.getAttribute('role') !== 'status') throw new Error('the news is not announced');
  if (pane().querySelector('.print-error')?.textContent.trim()) throw new Error('an error shows beside the news');
  if (HOLD_MS > 0) await later(HOLD_MS);
  return 'pass: ' + line.textContent.replace(/\s+/g, ' ').trim();
} catch (e) {
  return 'fail: ' + (e && e.message ? e.message : String(e));
}
