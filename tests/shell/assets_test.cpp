/*
 * Checks how a request path becomes an embedded asset, its unpacked bytes and a finished response.
 * The sample texts are compressed with Brotli at start-up, and the asset table holds pointers into
 * those buffers. The tests look rows up with find_asset, unpack them with asset_bytes and ask
 * asset_response for whole answers. They share the table and never change it, so their order does
 * not matter.
 */
#include "shell/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace lumora::shell {

// A small table standing in for the generated one: the lookup rules are what
// is under test, not the page build.
namespace {
std::string pack(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  // Holds the buffer's capacity going in; the encoder overwrites it with the compressed length, to
  // which the buffer is then cut.
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}
const std::string kIndexText = "<!doctype html>index";
const std::string kFontText = "font bytes";
// The packed strings must stay below the texts and above the pointers and the table.
// Initialization within one source file follows declaration order, so a pointer moved up would
// take data() of a string not yet built.
const std::string kIndexPacked = pack(kIndexText);
const std::string kFontPacked = pack(kFontText);
const auto* kIndex = reinterpret_cast<const unsigned char*>(kIndexPacked.data());
const auto* kFont = reinterpret_cast<const unsigned char*>(kFontPacked.data());
}  // namespace

const Asset kAssets[] = {
    {"/index.html", "text/html; charset=utf-8", kIndex, kIndexPacked.size(), kIndexText.size()},
    {"/fonts/Roboto-Bold.ttf", "font/ttf", kFont, kFontPacked.size(), kFontText.size()},
    {"/version.json", "application/json", kFont, kFontPacked.size(), kFontText.size()},
    {"/about.html", "text/html; charset=utf-8", kIndex, kIndexPacked.size(), kIndexText.size()},
    {"/docs/index.html", "text/html; charset=utf-8", kIndex, kIndexPacked.size(), kIndexText.size()},
};
const std::size_t kAssetCount = sizeof kAssets / sizeof kAssets[0];

namespace {

// Escapes are decoded before matching, so %2F counts as a path separator. "/docs/" loses its slash
// and is found as "/docs/index.html", while a path that matches no row gets the index page instead
// of null.
TEST(AssetLookup, FollowsTheLookupOrder) {
  const struct {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/fonts/Roboto-Bold.ttf/", "/fonts/Roboto-Bold.ttf"},
      {"/fonts/Roboto%2DBold.ttf", "/fonts/Roboto-Bold.ttf"},
      {"/fonts%2FRoboto-Bold.ttf", "/fonts/Roboto-Bold.ttf"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/orders/42", "/index.html"},                // a route of the page
      {"/fonts/Roboto-Bold.ttf//", "/index.html"},  // only one trailing slash is dropped
      {"/version.json", "/version.json"},
  };
  for (const auto& c : cases) {
    const Asset* a = find_asset(c.request);
    // Ends the test on null, because the next check reads through the pointer.
    ASSERT_NE(a, nullptr) << c.request;
    EXPECT_STREQ(a->path, c.served) << c.request;
  }
  EXPECT_STREQ(find_asset("/fonts/Roboto-Bold.ttf/")->content_type, "font/ttf");
  EXPECT_STREQ(find_asset("/")->content_type, "text/html; charset=utf-8");
}

TEST(AssetLookup, DecompressesTheStoredBytes) {
  EXPECT_EQ(asset_bytes(*find_asset("/")).value_or("?"), kIndexText);
  EXPECT_EQ(asset_bytes(*find_asset("/fonts/Roboto-Bold.ttf")).value_or("?"), kFontText);
  Asset broken = kAssets[0];
  // Claims 21 bytes for a 20-byte text: an intact stream must still be refused when its unpacked
  // length differs from the recorded one.
  broken.original_size = kIndexText.size() + 1;
  EXPECT_FALSE(asset_bytes(broken).has_value());
}

TEST(PercentDecode, KeepsMalformedEscapes) {
  // %20 becomes a space; %zz has no hex digits and %4 lacks its second one, so both stay as typed.
  EXPECT_EQ(percent_decode("a%20b%zz%4"), "a b%zz%4");
  EXPECT_EQ(percent_decode("%E2%9C%93"), "\xE2\x9C\x93");
}

}  // namespace
}  // namespace lumora::shell

namespace lumora::shell {
namespace {

// The window test proves the engine enforces it; here: every answer has it,
// and it names no origin but the application's own.
TEST(AssetResponse, EveryAnswerCarriesTheContentSecurityPolicy) {
  for (const char* path : {"/", "/fonts/Roboto-Bold.ttf", "/version.json", "/some/route"}) {
    const Response r = asset_response(path);
    EXPECT_EQ(r.status, 200) << path;
    // Requires exactly one header, which also makes reading headers[0] below valid.
    ASSERT_EQ(r.headers.size(), 1u) << path;
    EXPECT_EQ(r.headers[0].first, "Content-Security-Policy");
    EXPECT_EQ(r.headers[0].second,
              "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data: blob:; "
              "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
  }
}

}  // namespace
}  // namespace lumora::shell
