// The conventions every vendor command shares: status texts, percent-encoding,
// header refusal, trust, and how transport failures read.
#include <gtest/gtest.h>

#include <fstream>

#include "online/commands.hpp"
#include "online/http.hpp"
#include "test_server.hpp"

namespace lumora::online {
namespace {

using testing::reply;
using testing::TestServer;

// Codes with no standard phrase get a fixed placeholder, whether they lie in the success range
// (299) or beyond the defined classes (999), so these cases still have text after the blank.
TEST(StatusText, CodeBlankAndStandardPhrase) {
  const std::pair<long, const char*> cases[] = {
      {200, "200 OK"},
      {204, "204 No Content"},
      {401, "401 Unauthorized"},
      {403, "403 Forbidden"},
      {404, "404 Not Found"},
      {429, "429 Too Many Requests"},
      {500, "500 Internal Server Error"},
      {502, "502 Bad Gateway"},
      {299, "299 <unknown status code>"},
      {599, "599 <unknown status code>"},
      {999, "999 <unknown status code>"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text) << code;
}

TEST(PercentEncoding, IdentifiersAsIssuedPassUnchanged) {
  EXPECT_EQ(encode_path_segment("ord-1042_a.b~c"), "ord-1042_a.b~c");
  EXPECT_EQ(encode_query_value("A1010"), "A1010");
}

// What is encoded depends on where the value goes: / and ? would split or end a path segment but
// are plain data in a query, while =, & and + matter only in the query. # and % are encoded in
// both places, so 50% becomes 50%25 and decodes back to itself. A segment that is exactly . or ..
// has its dots encoded, because URL handling would otherwise resolve it as a step in the path; a
// dot inside a longer value, as in ord-1042_a.b~c, stays.
TEST(PercentEncoding, HostileValuesCannotChangeTheirPlace) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      // value, as a path segment, as a query value
      {"a/b?c", "a%2Fb%3Fc", "a/b?c"},
      {"x#y", "x%23y", "x%23y"},
      {"50%", "50%25", "50%25"},
      {"a b", "a%20b", "a%20b"},
      {"k=v&z+1", "k=v&z+1", "k%3Dv%26z%2B1"},
      {"..", "%2E%2E", ".."},
      {".", "%2E", "."},
      {"\xC3\xA9\r\n", "%C3%A9%0D%0A", "%C3%A9%0D%0A"},
  };
  for (const auto& [value, segment, query] : cases) {
    EXPECT_EQ(encode_path_segment(value), segment) << value;
    EXPECT_EQ(encode_query_value(value), query) << value;
  }
}

TEST(HeaderValues, LineBreaksAndNulAreRefusedBeforeAnythingIsSent) {
  TestServer server(reply(200, R"({"success":true})", "application/json"));
  const auto services = server.services();
  // Covers CR LF, LF alone, CR alone and NUL. The last value needs its length spelled out (5 + 1 +
  // 5 = 11), since a string built from the bare literal would stop at the NUL and be plain KS-PH.
  const std::string hostile[] = {"KS-PH-1024\r\nX-Evil: 1", "KS-PH-1024\nX-Evil: 1", "KS-PH-1024\rX",
                                 std::string("KS-PH\0-1024", 11)};
  for (const auto& value : hostile) {
    auto sent = send_otp(services, value);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(),
              "The value of the LUM-VENDOR-ID header contains a line break or NUL character and cannot be sent");
    // The same value now travels as the token, so the refusal has to name the Authorization header
    // instead.
    auto listed = list_orders(services, value);
    ASSERT_FALSE(listed.ok());
    EXPECT_NE(listed.error().find("Authorization"), std::string::npos) << listed.error();
  }
  EXPECT_TRUE(server.received().empty());
}

TEST(Settings, AnUnusableBaseAddressIsTheAnswerAndNothingIsSent) {
  TestServer server(reply(200, "[]"));
  auto services = server.services();
  // The base address still points at the live server, so a command that ignored this error would
  // show up in received().
  services.settings.vendorBaseUrlError = "The vendor service address \"http://x\" is not an https address";
  auto r = list_orders(services, "t");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), *services.settings.vendorBaseUrlError);
  EXPECT_TRUE(server.received().empty());
}

TEST(Trust, AServerOutsideTheTrustedAuthoritiesIsRefused) {
  TestServer server(reply(200, "[]"));
  auto services = server.services();
  services.settings.caFile.clear();
  auto r = list_orders(services, "t");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
}

TEST(Trust, AnUnreadableCertificateFileIsReported) {
  TestServer server(reply(200, "[]"));
  auto services = server.services();
  services.settings.caFile = (std::filesystem::temp_directory_path() / "lumora-no-such-ca.pem").string();
  auto r = list_orders(services, "t");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("lumora-no-such-ca.pem"), std::string::npos) << r.error();

  const auto notPem = std::filesystem::temp_directory_path() / "lumora-not-a-ca.pem";
  // The unnamed stream closes at the end of this statement, so the text is written out before the
  // client opens the file.
  std::ofstream(notPem) << "hello";
  services.settings.caFile = notPem.string();
  r = list_orders(services, "t");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("no usable certificate"), std::string::npos) << r.error();
  std::filesystem::remove(notPem);
}

TEST(Transport, NoServerGivesTheClientsDescription) {
  int port;
  {
    TestServer gone;  // a port that was just free and is closed again
    // The number outlives the block but the listener does not: the destructor has stopped it, so
    // nothing accepts on this port.
    port = gone.port();
  }
  platform::Services services;
  services.settings.vendorBaseUrl = "https://127.0.0.1:" + std::to_string(port);
  services.settings.caFile = testing::test_ca_file().string();
  auto r = send_otp(services, "KS-PH-1024");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("Couldn't connect to server"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("127.0.0.1"), std::string::npos) << "libcurl's detail is kept: " << r.error();
}

}  // namespace
}  // namespace lumora::online
