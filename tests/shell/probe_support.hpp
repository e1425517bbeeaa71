#pragma once
// What the window probes share: how an answer is reported and the watchdog
// that keeps a page that never loads from hanging the test run.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumora::probe {

// Prints "ok RESULT" or "failed RESULT". Helpers started inside the same
// sessions (a keyring daemon activated over D-Bus, say) may write to the same
// standard output at any moment, so with LUMORA_PROBE_ANSWER set the line
// also goes to that file, which nothing else writes.
inline void report(bool ok, const std::string& result) {
  const std::string line = std::string(ok ? "ok " : "failed ") + result + "\n";
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  if (const char* path = std::getenv("LUMORA_PROBE_ANSWER"); path != nullptr && *path != '\0') {
    if (std::FILE* f = std::fopen(path, "w")) {
      std::fputs(line.c_str(), f);
      std::fclose(f);
    }
  }
}

inline void exit_after(unsigned seconds) {
  g_timeout_add_seconds(
      seconds,
      +[](gpointer) -> gboolean {
        std::fprintf(stderr, "probe: timed out\n");
        std::exit(4);
      },
      nullptr);
}

}  // namespace lumora::probe
