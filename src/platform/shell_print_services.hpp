#pragma once
// The "shell" print backend: Windows PowerShell lists printers and prints
// documents, the system paint program prints images. Both are found by bare
// name through the program search path.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print_services.hpp"

namespace lumora::platform {

std::unique_ptr<PrintServices> make_shell_print_services();

// PowerShell's printer listing: one name per line, trimmed, blank lines
// dropped, bytes that are not UTF-8 replaced by U+FFFD.
std::vector<std::string> parse_printer_list(std::string_view output);

// `text` as a PowerShell single-quoted literal.
std::string powershell_quote(std::string_view text);

// The command text that prints `file` through the verb "Print" of the
// application registered for its type.
std::string powershell_print_command(const std::filesystem::path& file);

}  // namespace lumora::platform
