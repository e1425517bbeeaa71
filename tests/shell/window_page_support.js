// Put ahead of a page script that window_probe runs in the real window: the
// small steps an operator takes, and the way in from sign-in to a photo's
// image tab. The page script defines its own answers to commands first.

// The one-second countdowns (the Settings tab's cooldown) run fast: these
// scripts check the window, not the clock. Timeouts keep their pace.
const setIntervalReal = window.setInterval.bind(window);
window.setInterval = (fn, ms, ...rest) => setIntervalReal(fn, ms === 1000 ? 2 : ms, ...rest);

const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
// Waits by the clock rather than by frames: a loaded machine draws fewer.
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

// Signs in, picks `folder` as the photo folder, searches it for "probe" and
// opens the first result; answers the image tab's Print button.
async function openProbePhoto(folder) {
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
  await until('folder chosen', () => document.body.textContent.includes(folder));
  button(document, 'PHOTO').click();

  type(await until('search field', () => $('.search-field:not(:disabled)')), 'probe');
  (await until('Search enabled', () => $('.search-button:not(:disabled)'))).click();
  (await until('result', () => button(document, 'Show'))).click();
  return until('image tab', () => pane()?.querySelector('.image-print'));
}
