/*
 * Answers the command line before any window is needed. Without arguments it returns nullopt,
 * which tells the caller to start the application; otherwise the value is the exit status, 0 after
 * printing help or the version and 2 for anything else.
 */
#include "shell/command_line.hpp"

#include <string_view>

#include "platform/system.hpp"
#include "support/settings.hpp"

#ifndef LUMORA_VERSION
#error "LUMORA_VERSION is set by the build"
#endif

namespace lumora::shell {

std::optional<int> answer_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (argc <= 1) return std::nullopt;
  const std::string_view arg = argv[1];
  const bool help = arg == "--help" || arg == "-h";
  const bool version = arg == "--version";
  if (!(help || version) || argc > 2) {
    // A known option gets here only with more than two arguments, so argv[2] exists: "--help now"
    // reports "now", while "--foo" reports itself.
    err << "lumora-desktop: unexpected argument \"" << (help || version ? argv[2] : argv[1])
        << "\"; see lumora-desktop --help\n";
    return 2;
  }
  if (version) {
    out << "lumora-desktop " LUMORA_VERSION "\n";
    return 0;
  }
  out << "Usage: lumora-desktop [--help | --version]\n"
         "Opens the shop counter's window: photo sheets and online print orders.\n"
         "\n"
         "  -h, --help   show this text and exit\n"
         "  --version    show the version and exit\n"
         "\n"
         "Settings file: "
      << platform::settings_path().string()
      << "\n"
         "(keys: vendorBaseUrl, caFile, printBackend, developerTools; see lumora-desktop(1))\n";
  return 0;
}

}  // namespace lumora::shell
