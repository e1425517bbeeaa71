// Steps of bench/window.sh, run inside the real page by tests/shell/window_probe.
// The script that loads this defines PHOTOS (the photo folder) and ends with
// `return await STEP();`. Everything here goes through the page's own controls.

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, test, limitMs = 50000) {
  const start = performance.now();
  for (;;) {
    const value = test();
    if (value) return value;
    if (performance.now() - start > limitMs) throw new Error('timed out waiting for ' + what);
    await sleep(4);
  }
}

function button(text, within = document) {
  const found = [...within.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
  if (!found) throw new Error('no button ' + text);
  return found;
}

function loaded(img) {
  return img.complete && img.naturalWidth > 0;
}

// Loaded is not yet on the screen: the pictures decoded, then a frame drawn
// with them (the second animation frame starts once the first is painted).
async function painted(imgs) {
  await Promise.all(imgs.map((img) => img.decode().catch(() => {})));
  for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(r));
}

function activePane() {
  return document.querySelector('.tab-pane:not(.hidden)');
}

// Storage and a saved session for the next starts of the window: a shop
// signed in today with a passcode, so the window opens at the lock screen.
async function prepare() {
  localStorage.setItem('lumora.selectedFolder', PHOTOS);
  localStorage.setItem('lumora.viewMode', 'table');
  localStorage.setItem('lumora.vendorId', 'KS-PH-1024');
  localStorage.setItem('lumora.lastLoginDate', new Date().toISOString().slice(0, 10));
  // SHA-256 of the passcode 1234.
  localStorage.setItem('lumora.passcodeHash', '03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4');
  await window.__lumora_invoke('store_auth_token', { token: 'bench', expiryMs: Date.now() + 86400000 });
  // Local storage is written by another process; give it time to reach the disk.
  await sleep(1500);
  return 'ready';
}

async function unlock() {
  if (document.querySelector('.main-tab')) return;
  const boxes = await until('the passcode boxes', () => {
    const b = [...document.querySelectorAll('.lock-screen input')];
    return b.length ? b : null;
  });
  boxes.forEach((box, i) => {
    box.value = String(i + 1);
    box.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await until('the main screen', () => document.querySelector('.main-tab'));
}

async function searchFor(query) {
  await unlock();
  const tab = await until('the PHOTO tab', () =>
    [...document.querySelectorAll('.main-tab')].find((b) => b.textContent.trim() === 'PHOTO'),
  );
  tab.click();
  const field = await until('the search field', () => {
    const f = document.querySelector('.search-field');
    return f && !f.disabled ? f : null;
  });
  field.value = query;
  field.dispatchEvent(new Event('input', { bubbles: true }));
  await until('the search button', () => !document.querySelector('.search-button').disabled);
  document.querySelector('.search-button').click();
  await until('results', () =>
    document.querySelector('.results-table td.name, .grid-item .grid-name')?.textContent.startsWith(query),
  );
}

// From a click on "Grid" (or "›") until every tile of the page shows its picture.
async function timeGridPage(click) {
  const firstTile = () => document.querySelector('.grid-item')?.title;
  const before = firstTile();
  const start = performance.now();
  click();
  const imgs = await until('25 tiles', () => {
    const imgs = [...document.querySelectorAll('.grid-item img.thumb')];
    return firstTile() !== before && imgs.length === 25 && imgs.every(loaded) ? imgs : null;
  });
  await painted(imgs);
  return performance.now() - start;
}

async function gridRound() {
  await searchFor('cold_');
  // Each run starts in the table (see leaveInTable): a grid shown at once
  // would start loading before the clock does.
  if (document.querySelector('.grid')) throw new Error('the window started in grid view');
  return timeGridPage(() => button('Grid').click());
}

// The page stores the view it was left in; the next run starts from the table.
async function leaveInTable() {
  localStorage.setItem('lumora.viewMode', 'table');
  await sleep(1000);
}

async function coldRound() {
  const gridMs = await gridRound();

  // Opening a photo: until the image view shows a version made for its size.
  const start = performance.now();
  document.querySelector('.grid-item').click();
  const img = await until('the image view', () => {
    const i = activePane()?.querySelector('img.full-preview');
    return i && loaded(i) && i.naturalWidth > 256 ? i : null;
  });
  await painted([img]);
  const openMs = performance.now() - start;
  const openWidth = img.naturalWidth;

  // The version a large screen asks for (2048 px on the longer side), asked
  // as the image view asks and painted in its pane.
  const bigStart = performance.now();
  const big = await window.__lumora_invoke('read_image_thumbnail', { path: PHOTOS + '/cold_00.jpg', maxSide: 2048 });
  // Where the figure goes: the host's reply, then the engine's decoding and painting.
  const open2048ReplyMs = Math.round(performance.now() - bigStart);
  const bigImg = document.createElement('img');
  bigImg.style.cssText = 'position:absolute;left:0;top:0;max-width:100%;max-height:512px';
  activePane().appendChild(bigImg);
  bigImg.src = big.dataUrl;
  await until('the 2048-pixel version', () => loaded(bigImg));
  await painted([bigImg]);
  const open2048Ms = Math.round(performance.now() - bigStart);
  const open2048Width = bigImg.naturalWidth;
  bigImg.remove();

  // An A4 sheet of 20 passport photos, 1 cm apart, half an inch from the edge.
  button('Print', activePane()).click();
  const dialog = await until('the print dialog', () => document.querySelector('.modal'));
  const select = (label, value) => {
    const el = document.getElementById(
      [...dialog.querySelectorAll('label')].find((l) => l.textContent.trim() === label).htmlFor,
    );
    el.value = value;
    el.dispatchEvent(new Event('change', { bubbles: true }));
  };
  select('Paper type', 'A4');
  select('Photo dimension', 'Passport');
  const copies = dialog.querySelector('.copies-custom');
  copies.value = '20';
  copies.dispatchEvent(new Event('input', { bubbles: true }));
  button('Preview to Print', dialog).click();
  const print = await until('the preview', () => {
    const b = activePane()?.querySelector('.print-button');
    return b && !b.disabled ? b : null;
  });
  // The page does not wait for the sheet; the bridge does.
  const bridge = window.__lumora_invoke;
  let done = null;
  let failure = null;
  window.__lumora_invoke = (command, args, options) => {
    const call = bridge(command, args, options);
    if (command === 'print_sheet') {
      call.then(
        () => (done = performance.now()),
        (e) => ((failure = String(e)), (done = performance.now())),
      );
    }
    return call;
  };
  const printStart = performance.now();
  print.click();
  await until('the sheet', () => done);
  if (failure) throw new Error('print_sheet failed: ' + failure);
  await leaveInTable();
  const printMs = Math.round(done - printStart);
  return {
    gridMs: Math.round(gridMs),
    openMs: Math.round(openMs),
    openWidth,
    open2048Ms,
    open2048ReplyMs,
    open2048Width,
    printMs,
  };
}

async function warmRound() {
  const gridMs = await gridRound();
  await leaveInTable();
  return { gridMs: Math.round(gridMs) };
}

// Ten grid pages (searches of 100, 100 and 50), with quiet moments before and
// after in which bench/window.sh reads the web process's memory.
async function memoryRound() {
  await searchFor('mem0_');
  await sleep(1500);
  const startMark = Date.now();
  await sleep(1500);
  let pages = 0;
  for (const query of ['mem0_', 'mem1_', 'mem2_']) {
    if (pages > 0) await searchFor(query);
    await timeGridPage(() => button('Grid').click());
    pages += 1;
    for (;;) {
      const next = document.querySelector('[aria-label="Next page"]');
      if (!next || next.disabled) break;
      await timeGridPage(() => next.click());
      pages += 1;
    }
    button('Table').click();
  }
  await sleep(3000);
  const endMark = Date.now();
  await sleep(1500);
  await leaveInTable();
  return { pages, startMark, endMark };
}
