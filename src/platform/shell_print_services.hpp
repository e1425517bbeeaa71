#pragma once
// The "shell" print backend: Windows PowerShell lists printers and prints
// documents, the system paint program prints images.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print_services.hpp"

namespace lumora::platform {

// The backend's two programs, as run_program is given them.
struct ShellPrograms {
  std::string powershell;
  std::string paint;
};

// The system's own PowerShell and paint program. On Windows these are full
// paths in the system folder: given a bare name, CreateProcess looks in the
// program's own folder and in the current folder before the system folder,
// so a powershell.exe or mspaint.exe left in either would run in their
// place. Elsewhere the bare names, found through PATH.
ShellPrograms system_shell_programs();

// The host always runs the system's programs; tests name stand-ins.
std::unique_ptr<PrintServices> make_shell_print_services(ShellPrograms programs = system_shell_programs());

// PowerShell's printer listing: one name per line, trimmed, blank lines
// dropped, bytes that are not UTF-8 replaced by U+FFFD.
std::vector<std::string> parse_printer_list(std::string_view output);

// `text` as a PowerShell single-quoted literal.
std::string powershell_quote(std::string_view text);

// The command text that prints `file` through the verb "Print" of the
// application registered for its type.
std::string powershell_print_command(const std::filesystem::path& file);

}  // namespace lumora::platform
