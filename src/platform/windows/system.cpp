#include "platform/system.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace lumora::platform {

const char* platform_name() { return "WINDOWS"; }

std::filesystem::path settings_path() {
  // Read wide: %APPDATA% holds the user's name, which need not fit the ANSI code page.
  std::filesystem::path base = ".";
  if (const DWORD n = GetEnvironmentVariableW(L"APPDATA", nullptr, 0); n > 1) {
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(L"APPDATA", value.data(), n);
    if (got > 0 && got < n) {
      value.resize(got);
      base = value;
    }
  }
  return base / "lumora-desktop" / "config.json";
}

void use_binary_standard_streams() {
  // The C runtime opens them in text mode: CR LF pairs and a Ctrl-Z would
  // change what a data URL or a printer name reads as.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace lumora::platform
