// Starts the real window with the embedded page, then, from inside the page,
// calls a command over the real bridge and checks that the answer arrives.
// Exit 0 when it did; the reply is printed for the test to inspect.
// Helpers started inside the same sessions (a keyring daemon activated over
// D-Bus, say) may write to the same standard output at any moment, so with
// LUMORA_PROBE_ANSWER set the answer line also goes to that file, which
// nothing else writes.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/app.hpp"

int main(int argc, char** argv) {
  const std::string script = argc > 1 ? argv[1]
                                      : "try { return await window.__lumora_invoke('get_auth_token', {}); }"
                                        " catch (e) { return 'error: ' + e; }";
  lumora::shell::AppOptions options;
  options.on_page_loaded = [script](lumora::shell::Shell& shell) {
    shell.run_script(script, [&shell](bool ok, std::string result) {
      const std::string line = std::string(ok ? "ok " : "failed ") + result + "\n";
      std::fputs(line.c_str(), stdout);
      std::fflush(stdout);
      if (const char* path = std::getenv("LUMORA_PROBE_ANSWER"); path != nullptr && *path != '\0') {
        if (std::FILE* f = std::fopen(path, "w")) {
          std::fputs(line.c_str(), f);
          std::fclose(f);
        }
      }
      shell.quit(ok ? 0 : 3);
    });
  };
  // A page that never loads must not hang the test run.
  g_timeout_add_seconds(
      60,
      +[](gpointer) -> gboolean {
        std::fprintf(stderr, "probe: timed out\n");
        std::exit(4);
      },
      nullptr);
  return lumora::shell::run_app(options);
}
