// The Windows entry point of lumora-desktop. The program is a GUI program, so
// Windows gives it no console: when started from one (support staff asking
// for --version), its answers go to that console, and when its output is
// redirected, to where it was redirected.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/command_line.hpp"

namespace {

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();
  return out;
}

// Only where nothing was handed over: a redirected stream stays redirected.
void use_parent_console() {
  const bool out_missing = GetStdHandle(STD_OUTPUT_HANDLE) == nullptr;
  const bool err_missing = GetStdHandle(STD_ERROR_HANDLE) == nullptr;
  if (!(out_missing || err_missing) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  FILE* ignored = nullptr;
  if (out_missing) freopen_s(&ignored, "CONOUT$", "w", stdout);
  if (err_missing) freopen_s(&ignored, "CONOUT$", "w", stderr);
  std::ios::sync_with_stdio(true);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  use_parent_console();
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(utf8(argv[i]));
  std::vector<const char*> pointers;
  pointers.reserve(args.size());
  for (const auto& a : args) pointers.push_back(a.c_str());
  if (const auto answered = lumora::shell::answer_command_line(argc, pointers.data(), std::cout, std::cerr)) {
    std::cout.flush();
    return *answered;
  }
  return lumora::shell::run_app({});
}
