/*
 * Gives the Linux platform name and settings path: an absolute XDG_CONFIG_HOME wins, then a
 * non-empty HOME, then a path relative to the working directory.
 */
#include "platform/system.hpp"

#include <cstdlib>

namespace lumora::platform {

const char* platform_name() { return "LINUX"; }

std::filesystem::path settings_path() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".config";
  } else {
    base = ".config";
  }
  return base / "lumora-desktop" / "config.json";
}

void use_binary_standard_streams() {}

}  // namespace lumora::platform
