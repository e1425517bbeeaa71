#pragma once
// The PowerShell command text that prints a document through the verb "Print"
// of the application registered for its type. Shared by the document route of
// print_document and the shell print backend.
#include <filesystem>
#include <string>
#include <string_view>

namespace lumora::vendor {

// The path as a single-quoted PowerShell literal. PowerShell ends such a
// literal at ' and also at the typographic quotes U+2018 to U+201B; doubling
// each of them keeps every path, hostile file names included, inside it.
inline std::string powershell_single_quoted(std::string_view text) {
  std::string out = "'";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\'') {
      out += "''";
      continue;
    }
    // U+2018..U+201B are E2 80 98..9B in UTF-8.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
      const auto last = static_cast<unsigned char>(text[i + 2]);
      if (last >= 0x98 && last <= 0x9B) {
        out.append(text.substr(i, 3));
        out.append(text.substr(i, 3));
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  out += '\'';
  return out;
}

inline std::string powershell_print_command(const std::filesystem::path& file) {
  const auto utf8 = file.u8string();
  const std::string_view text(reinterpret_cast<const char*>(utf8.data()), utf8.size());
  return "Start-Process -FilePath " + powershell_single_quoted(text) + " -Verb Print";
}

}  // namespace lumora::vendor
