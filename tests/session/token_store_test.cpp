/*
 * Checks how the sign-in token is saved, read back and cleared, using a fake store held in memory.
 * Tests go through store_auth_token, get_auth_token and clear_auth_token, and look into or alter
 * the fake's entries directly where the raw text matters. Each case makes its own FakeServices, so
 * no entry carries over to the next one.
 */
#include <gtest/gtest.h>

#include "session/commands.hpp"
#include "support/fakes.hpp"

namespace lumora::session {
namespace {

using testing::FakeServices;

// The key under which the fake keeps the entry; it has to match the pair the commands use, or the
// direct lookups miss it.
const std::pair<std::string, std::string> kEntry{"lumora-desktop", "auth-token"};

TEST(TokenStore, SavedTextIsCompactExpiryFirstWithJsonEscapes) {
  const struct {
    std::string token;
    std::int64_t expiry;
    std::string text;
  } cases[] = {
      {"abc", 1700000000000, R"({"expiryMs":1700000000000,"token":"abc"})"},
      {"a\"b\\c", -5, R"({"expiryMs":-5,"token":"a\"b\\c"})"},
      {std::string("\b\t\n\f\r\x01\x1f", 7), 0, R"({"expiryMs":0,"token":"\b\t\n\f\r\u0001\u001f"})"},
      {"Kl\xC3\xBC\x63ksb\xC3\xA4r \xF0\x9F\x90\xBB /\x7f", INT64_MIN,
       "{\"expiryMs\":-9223372036854775808,\"token\":\"Kl\xC3\xBC\x63ksb\xC3\xA4r \xF0\x9F\x90\xBB /\x7f\"}"},
  };
  for (const auto& c : cases) {
    FakeServices f;
    const auto services = f.services();
    ASSERT_TRUE(store_auth_token(services, c.token, c.expiry));
    EXPECT_EQ(f.secrets->entries.at(kEntry), c.text);
    auto back = get_auth_token(services);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ((*back)["token"], c.token);
    EXPECT_EQ((*back)["expiryMs"], c.expiry);
  }
}

TEST(TokenStore, NothingSavedIsNullAndClearingNothingSucceeds) {
  FakeServices f;
  const auto services = f.services();
  EXPECT_EQ(*get_auth_token(services), Json(nullptr));
  EXPECT_EQ(*clear_auth_token(services), Json(nullptr));
  ASSERT_TRUE(store_auth_token(services, "first", 1));
  ASSERT_TRUE(store_auth_token(services, "second", 2));
  // The second store replaced the first entry instead of adding one.
  EXPECT_EQ(f.secrets->entries.size(), 1u);
  EXPECT_EQ((*get_auth_token(services))["token"], "second");
  EXPECT_EQ(*clear_auth_token(services), Json(nullptr));
  EXPECT_EQ(*get_auth_token(services), Json(nullptr));
}

TEST(TokenStore, LimitIs1280Utf16UnitsOfSavedText) {
  // The frame {"expiryMs":1,"token":""} is 25 units; "é" is one unit, a
  // character beyond the BMP two, whatever their UTF-8 length.
  ASSERT_EQ(saved_text("", 1).size(), 25u);
  // The limit is 1280 units of two bytes, the 2560 bytes named in the error. With the frame's 25
  // units, 1255 letters fill it exactly and 1256 exceed it.
  const struct {
    std::string token;
    bool fits;
  } cases[] = {
      {std::string(1255, 'a'), true},
      {std::string(1256, 'a'), false},
      {[] {
         std::string s;
         // 2510 bytes of UTF-8 but only 1255 units, so it fits.
         for (int i = 0; i < 1255; ++i) s += "\xC3\xA9";
         return s;
       }(),
       true},
      {[] {
         // 25 + 1253 + 2 = 1280, just within the limit.
         std::string s(1253, 'a');
         return s + "\xF0\x9F\x90\xBB";
       }(),
       true},
      {[] {
         // 25 + 1254 + 2 = 1281, one unit too many.
         std::string s(1254, 'a');
         return s + "\xF0\x9F\x90\xBB";
       }(),
       false},
      {std::string(1251, 'a') + "\n\n", true},  // each escape is two units of saved text
      {std::string(1252, 'a') + "\n\n", false},
  };
  for (const auto& c : cases) {
    FakeServices f;
    const auto services = f.services();
    ASSERT_TRUE(store_auth_token(services, "previous", 9));
    // The expiry counts too: the one-digit 1 keeps the frame at 25 units, where a 13-digit time
    // would add 12.
    auto r = store_auth_token(services, c.token, 1);
    EXPECT_EQ(bool(r), c.fits) << c.token.size();
    if (!c.fits) {
      EXPECT_EQ(r.error(), "The secret is longer than the platform limit of 2560 bytes");
      EXPECT_EQ((*get_auth_token(services))["token"], "previous");  // nothing written
    }
  }
}

TEST(TokenStore, DamagedEntryFailsUntilCleared) {
  // In "not json" the n could begin null, so the parser stops at the o in column 2. Bytes that are
  // not valid UTF-8 get a message of their own instead of a parse position.
  const struct {
    std::string secret;
    std::string error_piece;
  } cases[] = {
      {"not json", "line 1, column 2"},
      {R"({"expiryMs":1,"token":"x"} trailing)", "expected end of input"},
      {"\xFF\xFE", "The stored data cannot be decoded"},
      {"", "line 1, column 1"},
  };
  for (const auto& c : cases) {
    FakeServices f;
    const auto services = f.services();
    f.secrets->entries[kEntry] = c.secret;
    // The second read shows that a failed one leaves the damaged entry in place.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto r = get_auth_token(services);
      ASSERT_FALSE(r) << c.secret;
      EXPECT_NE(r.error().find(c.error_piece), std::string::npos) << r.error();
    }
    ASSERT_TRUE(clear_auth_token(services));
    EXPECT_EQ(*get_auth_token(services), Json(nullptr));
  }
  // Any JSON value that parses is returned as it stands, white space around it allowed.
  FakeServices f;
  f.secrets->entries[kEntry] = " [1, \"two\"] \n";
  EXPECT_EQ(*get_auth_token(f.services()), Json::parse(R"([1,"two"])"));
}

TEST(TokenStore, StoreFailuresPassThrough) {
  FakeServices f;
  f.secrets->failure = "The credential store (Secret Service) failed: locked";
  const auto services = f.services();
  // Each command has to return the store's message unchanged, with nothing added around it.
  for (auto r : {store_auth_token(services, "t", 1), get_auth_token(services), clear_auth_token(services)}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), *f.secrets->failure);
  }
}

}  // namespace
}  // namespace lumora::session
