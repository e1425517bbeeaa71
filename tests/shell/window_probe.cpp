// Starts the real window with the embedded page, then, from inside the page,
// calls a command over the real bridge and checks that the answer arrives.
// Exit 0 when it did; the reply is printed ("ok REPLY") for the test to
// inspect, and written to LUMORA_PROBE_ANSWER when that names a file.
#include <string>

#include "probe_support.hpp"
#include "shell/app.hpp"

int main(int argc, char** argv) {
  const std::string script = argc > 1 ? argv[1]
                                      : "try { return await window.__lumora_invoke('get_auth_token', {}); }"
                                        " catch (e) { return 'error: ' + e; }";
  lumora::shell::AppOptions options;
  options.on_page_loaded = [script](lumora::shell::Shell& shell) {
    shell.run_script(script, [&shell](bool ok, const std::string& result) {
      lumora::probe::report(ok, result);
      shell.quit(ok ? 0 : 3);
    });
  };
  lumora::probe::exit_after(60);
  return lumora::shell::run_app(options);
}
