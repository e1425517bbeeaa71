// Runs inside the real window (through window_probe) at its first size: signs
// in, opens a photo, sets up a sheet and prints it, and checks what the
// operator sees on the way. Vendor and file commands are answered here; the
// sheet goes to the real host, whose print fails in the test's home (no paint
// program), so the failure must show. Returns "pass" or the first fault.
const real = window.__lumora_invoke;
// A camera photo in landscape: a passport sheet is cut out of it.
const canvas = document.createElement('canvas');
canvas.width = 600;
canvas.height = 400;
const g = canvas.getContext('2d');
g.fillStyle = '#c33';
g.fillRect(0, 0, 600, 400);
g.fillStyle = '#33c';
g.fillRect(0, 200, 600, 200);
const photo = canvas.toDataURL('image/png');
const answers = {
  send_otp: () => ({ success: true, requestId: 'probe' }),
  verify_otp: () => ({ success: true, token: 'probe-token', expiresInSeconds: 3600 }),
  store_auth_token: () => null,
  list_printers: () => ['Probe Printer'],
  search_images: () => [{ name: 'probe.png', path: '/probe/probe.png' }],
  read_image_as_data_url: () => photo,
  read_image_thumbnail: () => ({ dataUrl: photo, width: 600, height: 400 }),
  dialog_open: () => '/probe',
};
window.__lumora_invoke = (command, args, options) =>
  command in answers ? Promise.resolve(answers[command](args)) : real(command, args, options);

try {
  const imagePrint = await openProbePhoto('/probe');
  inView(imagePrint, 'the image tab\'s Print button');

  // Fill is the default with both photo sizes: the passport frame (7 : 9), full
  // height and centred over the photo, the ID formats beside it, all in the window.
  const cropFrame = await until('crop frame', () => pane()?.querySelector('.crop-frame'));
  await frame();
  inView(cropFrame, 'the crop frame');
  inView(pane().querySelector('.id-formats'), 'the ID format list');
  const shown = pane().querySelector('.crop-layer').getBoundingClientRect();
  const r = cropFrame.getBoundingClientRect();
  if (
    Math.abs(r.height - shown.height) > 1 ||
    Math.abs(r.width / r.height - 7 / 9) > 0.02 ||
    Math.abs(r.left + r.width / 2 - (shown.left + shown.width / 2)) > 1
  ) {
    throw new Error(`crop frame ${JSON.stringify(r)} over the photo ${JSON.stringify(shown)}`);
  }
  // By keyboard: one step left is 4 of the photo's 400 pixels.
  cropFrame.focus();
  cropFrame.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true, cancelable: true }));
  await frame();
  const said = pane().querySelector('.crop-layer [role="status"]').textContent;
  if (!said.includes('Crop 311 × 400 pixels of 600 × 400, 141 from the left')) throw new Error(`crop frame says "${said}"`);
  inView(imagePrint, 'the image tab\'s Print button beside the crop frame');
  imagePrint.click();

  const dialog = await until('print dialog', () => $('.modal.print-dialog'));
  // The free copies field keeps a first "1" for the "2" of 12.
  const custom = dialog.querySelector('.copies-custom');
  type(custom, '1');
  await frame();
  if (custom.value !== '1') throw new Error(`copies field shows "${custom.value}" after typing 1`);
  type(custom, '12');
  await frame();
  if (custom.value !== '12') throw new Error(`copies field shows "${custom.value}" after typing 12`);

  choose(dialog.querySelector('#print-paper-type'), '4R (KG)');
  const [, , photoW, photoL, margin] = dialog.querySelectorAll('input[type="number"]');
  type(photoW, '2.8');
  type(photoL, '2.8');
  type(margin, '0.5');
  await frame();
  await frame();
  // Whole pixels at 300 ppi, as the host lays out: 2 x 3 copies, not the 2 x 4 of centimetres.
  const fit = dialog.querySelector('.fit-info').textContent.trim();
  if (fit !== 'Only 6 of 12 fit per sheet (max 6, incl. 0.5" border).') throw new Error(`fit line: ${fit}`);
  if (dialog.scrollHeight > dialog.clientHeight) throw new Error('the print dialog needs scrolling');
  inView(button(dialog, 'Cancel this Print'), 'Cancel this Print');
  inView(button(dialog, 'Preview to Print'), 'Preview to Print');
  button(dialog, 'Preview to Print').click();

  const sheet = await until('preview', () => pane()?.querySelector('.paper-preview'));
  await frame();
  inView(sheet, 'the preview sheet');
  const box = sheet.getBoundingClientRect();
  const copies = [...sheet.querySelectorAll('.sheet-copy')].map((img) => {
    const r = img.getBoundingClientRect();
    // Back to the host's pixels: the sheet is 1200 x 1800 (inside a 1px border).
    const scale = 1200 / (box.width - 2);
    return [Math.round((r.left - box.left - 1) * scale), Math.round((r.top - box.top - 1) * scale)];
  });
  const cells = [[150, 150], [540, 150], [150, 540], [540, 540], [150, 930], [540, 930]];
  const tolerance = 1200 / (box.width - 2) + 1;
  if (copies.length !== cells.length || copies.some(([x, y], i) => Math.abs(x - cells[i][0]) > tolerance || Math.abs(y - cells[i][1]) > tolerance)) {
    throw new Error(`preview copies at ${JSON.stringify(copies)}, the host's cells at ${JSON.stringify(cells)}`);
  }

  // A printer added while the application runs: the list is read again.
  pane().querySelector('.printer-refresh').click();
  const print = await until('printer listed', () => {
    const b = pane().querySelector('.print-button');
    return b && !b.disabled ? b : null;
  });
  inView(print, 'PRINT');
  print.click();
  const error = await until('print error shown', () => {
    const e = pane().querySelector('.print-error');
    return e && e.textContent.trim() ? e : null;
  });
  if (getComputedStyle(error).color !== 'rgb(223, 18, 20)') throw new Error(`error colour ${getComputedStyle(error).color}`);
  if (error.getAttribute('role') !== 'alert') throw new Error('the print error is not announced');
  return 'pass: ' + error.textContent.trim();
} catch (e) {
  return 'fail: ' + (e && e.message ? e.message : String(e));
}
