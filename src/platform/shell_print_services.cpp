#include "platform/shell_print_services.hpp"

#include <utility>

#include "platform/process.hpp"
#include "platform/unicode.hpp"

namespace lumora::platform {
namespace {

// Windows PowerShell writes to a pipe in the console's OEM code page, which
// garbles a printer name with letters outside it; the command switches its
// output to UTF-8 (without a byte-order mark) before listing.
constexpr const char* kListPrinters =
    "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false; "
    "Get-Printer | Select-Object -ExpandProperty Name";

class ShellPrintServices final : public PrintServices {
 public:
  explicit ShellPrintServices(ShellPrograms programs) : programs_(std::move(programs)) {}

  Result<std::vector<std::string>> list_printers() override {
    auto out = run_program(programs_.powershell, {"-NoProfile", "-Command", kListPrinters}, true);
    if (!out) return Error{out.error()};
    return parse_printer_list(*out);
  }

  // The paint program and the shell print verb take no job options: the
  // printer's own defaults decide paper, scaling and colour on this route.
  Result<void> print_image_file(const std::filesystem::path& file, const std::string& printer,
                                const PrintJobOptions&) override {
    auto r = run_program(programs_.paint, {"/pt", path_text(file), printer}, false);
    if (!r) return Error{r.error()};
    return {};
  }

  Result<void> print_document(const std::filesystem::path& file, const std::string&, const PrintJobOptions&) override {
    // The printer is not passed: the application registered for the file's
    // type prints it on the default printer.
    auto r = run_program(programs_.powershell, {"-NoProfile", "-Command", powershell_print_command(file)}, false);
    if (!r) return Error{r.error()};
    return {};
  }

 private:
  ShellPrograms programs_;

  static std::string path_text(const std::filesystem::path& file) {
    const auto u8 = file.u8string();
    return {u8.begin(), u8.end()};
  }
};

}  // namespace

std::unique_ptr<PrintServices> make_shell_print_services(ShellPrograms programs) {
  return std::make_unique<ShellPrintServices>(std::move(programs));
}

std::vector<std::string> parse_printer_list(std::string_view output) {
  std::string text = utf8_lossy(output);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte-order mark is not part of a name
  std::vector<std::string> names;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_unicode_space(line);
    if (!line.empty()) names.emplace_back(line);
  }
  return names;
}

std::string powershell_print_command(const std::filesystem::path& file) {
  const auto u8 = file.u8string();
  return "Start-Process -FilePath " +
         powershell_quote(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size())) + " -Verb Print";
}

std::string powershell_quote(std::string_view text) {
  // PowerShell ends a single-quoted literal at the typographic single quotes
  // too (U+2018, U+2019, U+201A, U+201B), so a file name holding one could
  // otherwise close the literal and run the rest as commands. Each of them is
  // doubled like the ASCII quote, which PowerShell reads back as one.
  std::string out = "'";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    out += c;
    if (c == '\'') {
      out += '\'';
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && text[i + 2] >= '\x98' &&
               text[i + 2] <= '\x9B') {
      out.append(text.substr(i + 1, 2));
      out.append(text.substr(i, 3));
      i += 2;
    }
  }
  out += '\'';
  return out;
}

}  // namespace lumora::platform
