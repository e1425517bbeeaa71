#include "platform/unicode.hpp"

#include <gtest/gtest.h>

namespace lumora::platform {
namespace {

TEST(Unicode, FullLowerCaseMapping) {
  const std::pair<const char*, const char*> cases[] = {
      {"Diploma.JPG", "diploma.jpg"},
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                                   // İ → i + U+0307
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                                  // a sigma that starts a word is medial
      {"\xCE\x9F\xCE\xA3.", "\xCE\xBF\xCF\x82."},        // a full stop is case-ignorable: still final
      {"\xCE\x9F\xCE\xA3.PNG", "\xCE\xBF\xCF\x83.png"},  // ...and a letter after it makes it medial
      {"STRASSE \xC3\x9F", "strasse \xC3\x9F"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_lower_full(in), out) << in;
}

TEST(Unicode, ValidityAndReplacement) {
  const struct {
    std::string in;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"plain", true, "plain"},
      {"caf\xC3\xA9", true, "caf\xC3\xA9"},
      {std::string("a\xFF") + "b", false,
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC3", false, "\xEF\xBF\xBD"},
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate is not text
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(utf8_lossy(c.in), c.lossy) << c.in;
  }
}

TEST(Unicode, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_space(" \t\xC2\xA0Office Printer\xE3\x80\x80\r"), "Office Printer");
  EXPECT_EQ(trim_unicode_space("   "), "");
  EXPECT_EQ(trim_unicode_space("\xE2\x80\x8B"
                               "x"),
            "\xE2\x80\x8B"
            "x");  // zero width space is not white space
}

}  // namespace
}  // namespace lumora::platform
