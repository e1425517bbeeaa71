// Opens the real window with the embedded page and reports, as one JSON
// line ("ok {...}"), what the page is allowed: whether the web inspector
// comes up when asked for, and what happens to a script, an image and an
// inline script from outside that are put into the page. It also checks that
// the page's own ways still work under its policy: the bridge, a reply large
// enough to be pushed into the page, the style sheet and the logo.
//   lockdown_probe PHOTO-FILE
#include <cstdio>
#include <string>

#include "probe_support.hpp"
#include "shell/app.hpp"

namespace {

// Runs in the page; every wait ends on an event, never on a clock.
const char* kScript = R"JS(
const violations = [];
let wanted = 0, notify = null;
document.addEventListener('securitypolicyviolation', (e) => {
  violations.push(e.effectiveDirective + ' ' + e.blockedURI);
  if (notify && violations.length >= wanted) notify();
});
const settle = (el) => new Promise((r) => {
  el.addEventListener('load', () => r('loaded'));
  el.addEventListener('error', () => r('refused'));
});
const outside = 'https://127.0.0.1:9';
const script = document.createElement('script');
script.src = outside + '/evil.js';
const scriptDone = settle(script);
document.head.appendChild(script);
const image = new Image();
const imageDone = settle(image);
image.src = outside + '/pixel.png';
window.__lumoraInlineRan = false;
const inline = document.createElement('script');
inline.textContent = 'window.__lumoraInlineRan = true;';
document.head.appendChild(inline);
const result = { script: await scriptDone, image: await imageDone, inlineRan: window.__lumoraInlineRan };
wanted = 3;
if (violations.length < wanted) await new Promise((r) => { notify = r; });
result.violations = violations.sort();

const logo = new Image();
const logoDone = settle(logo);
logo.src = '/logo.png';
result.logo = await logoDone;
result.styled = document.styleSheets.length > 0 && [...document.styleSheets].every((s) => s.href && s.href.startsWith('lumora:'));
const url = await window.__lumora_invoke('read_image_as_data_url', { path: PHOTO });
result.bigReply = url.length;
return result;
)JS";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lockdown_probe PHOTO-FILE\n");
    return 2;
  }
  std::string photo = argv[1];
  std::string script = kScript;
  script.replace(script.find("PHOTO"), 5, "'" + photo + "'");
  lumora::shell::AppOptions options;
  options.on_page_loaded = [script](lumora::shell::Shell& shell) {
    const bool inspector = shell.open_inspector();
    shell.run_script(script, [&shell, inspector](bool ok, std::string result) {
      if (ok) result = "{\"inspector\":" + std::string(inspector ? "true" : "false") + "," + result.substr(1);
      lumora::probe::report(ok, result);
      shell.quit(ok ? 0 : 3);
    });
  };
  lumora::probe::exit_after(60);
  return lumora::shell::run_app(options);
}
