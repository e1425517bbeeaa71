/*
 * Checks Base64 in both directions. Known pairs fix the encoded form, round trips cover lengths
 * and byte values, and the last test feeds the decoder text it must refuse. Decoding returns
 * either the bytes or an error text, so the tests check for success before they read the bytes.
 */
#include "support/base64.hpp"

#include <gtest/gtest.h>

#include <random>

namespace lumora {
namespace {

// Each char is converted to an unsigned byte, so "\xff" becomes 255 even where char is signed.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesTheRfcVectorsWithPadding) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), encoded) << plain;
    auto back = base64_decode(encoded);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, bytes_of(plain));
  }
}

TEST(Base64, AppendKeepsWhatIsAlreadyThere) {
  std::string out = "data:x;base64,";
  base64_append(out, bytes_of("\xff\xfe\xfd"));
  // FF FE FD splits into the six-bit values 63, 63, 59 and 61, which are written "//79".
  EXPECT_EQ(out, "data:x;base64,//79");
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (std::size_t n = 0; n < 300; ++n) {
    std::vector<std::uint8_t> data(n);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    auto back = base64_decode(base64_encode(data));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, data) << n;
  }
  std::vector<std::uint8_t> all(256);
  // The counter is an int because a byte would wrap to 0 before reaching 256.
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(*base64_decode(base64_encode(all)), all);
}

TEST(Base64, StrictDecodingRefusesWithAReason) {
  struct Case {
    const char* text;
    const char* reason;  // a piece the error must contain
  };
  // The last two cases have correct padding but leftover bits that are not zero. 'h' is 33, binary
  // 100001, and after "Zh" fills one byte the low four bits 0001 remain; "Zg==" leaves 0000.
  const Case cases[] = {
      {"Zm9v YmFy", "0x20 (a space) at offset 4"},
      {"Zm9v\nYmFy", "a line break"},
      {"Zm9vYmFy\n", "a line break"},
      {"Zm9-", "('-') at offset 3"},
      {"Zm9_", "('_')"},
      {"Zg", "needs 2 \"=\" but has 0"},
      {"Zm8", "needs 1 \"=\" but has 0"},
      {"Zg=", "needs 2 \"=\" but has 1"},
      {"Zm8==", "cannot be completed"},
      {"Z", "cannot be completed"},
      {"Zm9vY", "cannot be completed"},
      {"Zm9v==", "no symbols to complete"},
      {"====", "offset"},
      {"Zg==Zg==", "\"=\" at offset 2 stands before the end"},
      {"Zh==", "last symbol 0x68 ('h') at offset 1"},
      {"Zm9=", "last symbol 0x39 ('9') at offset 2"},
  };
  for (const auto& c : cases) {
    auto r = base64_decode(c.text);
    ASSERT_FALSE(r) << c.text;
    // Looks for a piece of the message, so the wording around it may change.
    EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.text << " -> " << r.error();
  }
}

}  // namespace
}  // namespace lumora
