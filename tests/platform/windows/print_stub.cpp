// Stands in for `powershell` and `mspaint` (built under both names): appends
// its arguments, one per line in UTF-8, to <name>.args in %LUMORA_STUB_DIR%,
// or beside itself when that is unset.
// As PowerShell, asked for the printers, it prints a list holding a name with
// non-ASCII letters: in UTF-8 when the command set the console's output
// encoding to UTF-8 first, else in the OEM code page 850, as Windows
// PowerShell itself does on a Western European system.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name = self;
  name = name.substr(name.find_last_of(L"\\/") + 1);
  name = name.substr(0, name.rfind(L'.'));

  std::string log;
  std::wstring command;
  for (int i = 1; i < argc; ++i) {
    log += utf8(argv[i]) + "\n";
    command = argv[i];
  }
  std::wstring dir = self;
  dir = dir.substr(0, dir.find_last_of(L"\\/"));
  wchar_t named[MAX_PATH];
  if (const DWORD n = GetEnvironmentVariableW(L"LUMORA_STUB_DIR", named, MAX_PATH); n > 0 && n < MAX_PATH) {
    dir.assign(named, n);
  }
  if (FILE* f = _wfopen((dir + L"\\" + name + L".args").c_str(), L"ab")) {
    std::fwrite(log.data(), 1, log.size(), f);
    std::fclose(f);
  }
  if (name == L"powershell" && command.find(L"Get-Printer") != std::wstring::npos) {
    const bool utf8_output = command.find(L"[Console]::OutputEncoding") != std::wstring::npos &&
                             command.find(L"UTF8Encoding") != std::wstring::npos;
    // "Café Étage" in UTF-8, or in code page 850 (é = 0x82, É = 0x90).
    const char* cafe = utf8_output ? "Caf\xC3\xA9 \xC3\x89tage" : "Caf\x82 \x90tage";
    std::printf("Office\r\n\r\n  Label  \r\n%s\r\n", cafe);
    std::fputs("Get-Printer : access denied\r\n", stderr);
  }
  return 7;
}
