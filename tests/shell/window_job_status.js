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
const later = (ms) => new Promise((r) => setTimeout(r, ms));

try {
  (await openProbePhoto(PHOTOS)).click();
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
