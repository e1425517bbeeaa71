// The PowerShell print command must keep any file path inside its literal.
#include <gtest/gtest.h>

#include "platform/shell_print_services.hpp"

namespace lumora::platform {
namespace {

// The quote characters PowerShell accepts for single-quoted strings: ' and U+2018..U+201B.
std::size_t quote_at(std::string_view s, std::size_t i) {
  if (i < s.size() && s[i] == '\'') return 1;
  if (i + 2 < s.size() && s.substr(i, 2) == "\xE2\x80") {
    const auto c = static_cast<unsigned char>(s[i + 2]);
    if (c >= 0x98 && c <= 0x9B) return 3;
  }
  return 0;
}

// Reads a single-quoted literal the way PowerShell's tokenizer does: a quote
// followed by another quote stands for the first one; a lone quote ends it.
// Returns the literal's text and what follows it.
std::pair<std::string, std::string> read_literal(std::string_view command) {
  const auto open = command.find('\'');
  std::string text;
  std::size_t i = open + 1;
  while (i < command.size()) {
    if (const auto q = quote_at(command, i)) {
      if (const auto q2 = quote_at(command, i + q)) {
        text.append(command.substr(i, q));
        i += q + q2;
        continue;
      }
      return {text, std::string(command.substr(i + q))};
    }
    text += command[i++];
  }
  return {text, "<unterminated>"};
}

TEST(PowerShellPrintCommand, PlainPath) {
  EXPECT_EQ(powershell_print_command("/tmp/lumora-doc-4312-d-77.pdf"),
            "Start-Process -FilePath '/tmp/lumora-doc-4312-d-77.pdf' -Verb Print");
  EXPECT_EQ(powershell_print_command("C:\\Users\\O'Brien\\Temp\\lumora-doc-1-d.pdf"),
            "Start-Process -FilePath 'C:\\Users\\O''Brien\\Temp\\lumora-doc-1-d.pdf' -Verb Print");
}

TEST(PowerShellPrintCommand, HostilePathsStayInsideTheLiteral) {
  const std::string hostile[] = {
      "/tmp/lumora-doc-1-x'; Remove-Item -Recurse C:\\; '.pdf",
      "/tmp/lumora-doc-1-\xE2\x80\x98; calc; \xE2\x80\x98.pdf",       // U+2018
      "/tmp/lumora-doc-1-\xE2\x80\x99; calc; \xE2\x80\x99.pdf",       // U+2019
      "/tmp/lumora-doc-1-\xE2\x80\x9A; calc; #.pdf",                  // U+201A
      "/tmp/lumora-doc-1-\xE2\x80\x9B\xE2\x80\x9B'\xE2\x80\x98.pdf",  // U+201B and a run of mixed quotes
      "/tmp/lumora-doc-1-'.pdf'",
      "/tmp/lumora-doc-1-$(calc)`\"\xE2\x80\x9C\xE2\x80\x9D\n;.pdf",  // not quotes inside '...'
      "'",
      "",
  };
  for (const auto& path : hostile) {
    const auto command = powershell_print_command(path);
    ASSERT_EQ(command.rfind("Start-Process -FilePath '", 0), 0u) << command;
    const auto [text, rest] = read_literal(command);
    EXPECT_EQ(text, path) << command;
    EXPECT_EQ(rest, " -Verb Print") << command;
  }
}

TEST(PowerShellPrintCommand, EveryQuoteCharacterIsDoubled) {
  EXPECT_EQ(powershell_quote("a'b"), "'a''b'");
  EXPECT_EQ(powershell_quote("\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9A\xE2\x80\x9B"),
            "'\xE2\x80\x98\xE2\x80\x98\xE2\x80\x99\xE2\x80\x99\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B'");
  // Neighbours of the quote range, and a truncated sequence, pass unchanged.
  EXPECT_EQ(powershell_quote("\xE2\x80\x97\xE2\x80\x9C\xE2\x80"), "'\xE2\x80\x97\xE2\x80\x9C\xE2\x80'");
}

}  // namespace
}  // namespace lumora::platform
