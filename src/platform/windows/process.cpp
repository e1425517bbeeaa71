#include "platform/process.hpp"

#include <windows.h>

#include <filesystem>

#include "platform/files.hpp"
#include "platform/shell_print_services.hpp"
#include "platform/windows/handle.hpp"
#include "platform/windows/text.hpp"

namespace lumora::platform {
namespace {

// One argument as the C runtime's command-line parser reads it back:
// quoted when it is empty or holds blanks or quotes, backslashes doubled
// where they precede a quote.
void append_argument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      line.append(backslashes * 2 + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

using windows::Handle;

Error system_error() { return fail(os_error_text(static_cast<int>(GetLastError()))); }

std::filesystem::path system_folder() {
  wchar_t buf[MAX_PATH];
  const UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\System32";
  return std::wstring(buf, n);
}

bool file_exists(const std::filesystem::path& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

ShellPrograms system_shell_programs() {
  const auto system = system_folder();
  auto paint = system / L"mspaint.exe";
  if (!file_exists(paint)) {
    // Windows 11's Paint is an app package: what starts it by that name is
    // the app execution alias in the user's own WindowsApps folder.
    if (const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0); n > 1) {
      std::wstring local(n, L'\0');
      local.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", local.data(), n));
      const auto alias = std::filesystem::path(local) / L"Microsoft" / L"WindowsApps" / L"mspaint.exe";
      if (!local.empty() && file_exists(alias)) paint = alias;
    }
  }
  return {windows::narrow((system / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe").wstring()),
          windows::narrow(paint.wstring())};
}

Result<std::string> run_program(const std::string& program, const std::vector<std::string>& args, bool capture_output) {
  const std::wstring wide_program = windows::widen(program);
  std::wstring line;
  append_argument(line, wide_program);
  for (const auto& a : args) append_argument(line, windows::widen(a));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle nul{CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         OPEN_EXISTING, 0, nullptr)};
  Handle read_end, write_end;
  if (capture_output) {
    if (!CreatePipe(&read_end.h, &write_end.h, &inherit, 0)) return system_error();
    SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0);
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul.h;
  si.hStdOutput = capture_output ? write_end.h : nul.h;
  si.hStdError = nul.h;
  PROCESS_INFORMATION pi{};
  // A full path is started as it stands, with no search at all; a bare name
  // goes through the system's search. The window shows as the system would
  // show it.
  const bool full_path = std::filesystem::path(wide_program).is_absolute();
  if (!CreateProcessW(full_path ? wide_program.c_str() : nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &si, &pi)) {
    return system_error();
  }
  Handle process{pi.hProcess}, thread{pi.hThread};
  std::string output;
  if (capture_output) {
    CloseHandle(write_end.h);
    write_end.h = nullptr;
    char buf[8192];
    DWORD got = 0;
    while (ReadFile(read_end.h, buf, sizeof buf, &got, nullptr) && got > 0) output.append(buf, got);
  }
  if (WaitForSingleObject(process.h, INFINITE) == WAIT_FAILED) return system_error();
  return output;
}

}  // namespace lumora::platform
