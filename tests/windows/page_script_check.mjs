// The bridge script the Windows window injects into the page, run in Node
// against a stand-in for WebView2's window.chrome.webview: what it posts for
// a call, how it settles on the host's answers (a value, an error text, a
// parked reply fetched from the asset origin), and what it ignores.
//   node page_script_check.mjs SCRIPT_FILE
import { readFileSync } from 'node:fs';

const script = readFileSync(process.argv[2], 'utf8');
const token = /const token = "([0-9a-f]+)"/.exec(script)?.[1];
const posted = [];
const listeners = [];
const fetched = [];
globalThis.window = {
  chrome: {
    webview: {
      postMessage: (m) => posted.push(structuredClone(m)),
      addEventListener: (type, f) => type === 'message' && listeners.push(f),
    },
  },
};
globalThis.fetch = async (url, init) => {
  fetched.push({ url, init });
  return { ok: true, text: async () => 'a large reply' };
};
new Function(script)();
const answer = (data) => listeners.forEach((f) => f({ data }));
const settled = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

let passed = 0;
let failed = 0;
const check = (what, ok, detail) => {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}${ok ? '' : ` (${JSON.stringify(detail)})`}`);
};

const invoke = window.__lumora_invoke;
check('the script defines window.__lumora_invoke', typeof invoke === 'function', typeof invoke);
check('the script holds a 32-digit token', token?.length === 32, token);

const first = settled(invoke('print_sheet', { copies: 2 }));
check('a call is posted with the token, an id, the command and its arguments',
  same(posted[0], { token, id: 1, command: 'print_sheet', args: { copies: 2 } }), posted[0]);
const second = settled(invoke('list_printers'));
check('a call without arguments posts {}', same(posted[1]?.args, {}), posted[1]);
const third = settled(invoke('read_image_as_data_url', { path: 'C:\\Photos\\a.jpg' }));

answer(null);
answer({ id: 99, ok: true, value: 'not ours' });
answer({ id: 2, ok: false, error: 'The printer list could not be read' });
answer({ id: 1, ok: true, value: { printed: true } });
answer({ id: 3, ok: true, fetch: '/__lumora/reply/3-abc' });
answer({ id: 1, ok: true, value: 'a second answer to a settled call' });

const [a, b, c] = await Promise.all([first, second, third]);
check('an answer resolves its own call with the value', same(a, { value: { printed: true } }), a);
check('an error rejects with the error text', same(b, { error: 'The printer list could not be read' }), b);
check('a parked reply is fetched once from the asset origin',
  fetched.length === 1 && fetched[0].url === 'https://lumora.assets/__lumora/reply/3-abc', fetched);
check('... and resolves the call with its text', same(c, { value: 'a large reply' }), c);

console.log(`\n${Math.floor((passed * 100) / (passed + failed))}% tests passed, ${failed} tests failed out of ${passed + failed}`);
process.exit(failed ? 1 : 0);
