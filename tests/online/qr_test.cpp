// fetch_qr_code: the media type rule and the data URL.
#include "online/qr.hpp"

#include <gtest/gtest.h>

#include "online/commands.hpp"
#include "raw_server.hpp"
#include "test_server.hpp"

namespace lumora::online {
namespace {

using testing::RawTlsServer;
using testing::TestServer;

// A missing header and an empty one differ: the first gives image/png, the second an empty type.
// Otherwise the part before the first semicolon counts, without surrounding blanks and tabs and
// with its case kept. Bytes outside printable ASCII make the whole value fall back to image/png.
TEST(QrMediaType, FromContentType) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "image/png"},
      {"image/png; name=qr.png", "image/png"},
      {"IMAGE/JPEG", "IMAGE/JPEG"},
      {" \timage/gif \t; charset=x", "image/gif"},
      {"", ""},
      {";", ""},
      {"image/p\xC3\xA9ng", "image/png"},
      {"image/\x7F", "image/png"},
      {"image/svg+xml\t", "image/svg+xml"},
      {"text/plain;a=1;b=2", "text/plain"},
  };
  for (const auto& [header, type] : cases) EXPECT_EQ(qr_media_type(header), type) << header.value_or("<none>");
}

// One raw answer, so headers come out exactly as written (or not at all).
Result<Json> fetch_with(const std::string& head, const std::string& body) {
  // Content-Length follows head directly, so head must hold the rest of the status line and end
  // each of its lines with \r\n.
  RawTlsServer server({{"HTTP/1.1 " + head + "Content-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body}});
  return fetch_qr_code(server.services(), "tok");
}

// The rows cover each base64 ending: "abc" fills a group of four characters, "ab" needs one "="
// and "a" needs two. The last row shows that neither the status 203 nor a type that is no image is
// refused.
TEST(FetchQrCode, AnswersBecomeDataUrls) {
  const struct {
    std::string head;
    std::string body;
    std::string url;
  } cases[] = {
      {"200 OK\r\nContent-Type: image/png; name=qr.png\r\n", std::string("\x89PNG\r\n\x1a\n", 8),
       "data:image/png;base64,iVBORw0KGgo="},
      {"200 OK\r\n", "", "data:image/png;base64,"},
      {"200 OK\r\nContent-Type:\r\n", "ab", "data:;base64,YWI="},
      {"200 OK\r\nContent-Type: IMAGE/JPEG\r\n", "abc", "data:IMAGE/JPEG;base64,YWJj"},
      {"200 OK\r\nContent-Type: image/j\xE9peg\r\n", "a", "data:image/png;base64,YQ=="},
      {"203 Whatever\r\nContent-Type: text/html\r\n", "<p>", "data:text/html;base64,PHA+"},
  };
  for (const auto& c : cases) {
    auto r = fetch_with(c.head, c.body);
    ASSERT_TRUE(r.ok()) << c.head << r.error();
    EXPECT_EQ(*r, c.url) << c.head;
  }
}

// The message in the body is ignored, and 401 has no session text here.
TEST(FetchQrCode, FailureStatusesUseTheFixedText) {
  const std::pair<int, std::string> cases[] = {
      {401, "Failed to fetch QR code (status 401 Unauthorized)"},
      {404, "Failed to fetch QR code (status 404 Not Found)"},
      {500, "Failed to fetch QR code (status 500 Internal Server Error)"},
  };
  TestServer server;
  for (const auto& [status, text] : cases) {
    server.answer(testing::reply(status, R"({"message":"no"})", "application/json"));
    auto r = fetch_qr_code(server.services(), "tok");
    ASSERT_FALSE(r.ok()) << status;
    EXPECT_EQ(r.error(), text);
  }
  EXPECT_EQ(server.received().at(0).target, "/print-orders/orders/qrcode");
}

// The status is judged before the broken body, the reverse of the list commands. The reason comes
// from the number, since the server's own word "Oops" does not appear.
TEST(FetchQrCode, AFailureStatusIsReportedEvenWhenItsBodyBreaksOff) {
  RawTlsServer server({{"HTTP/1.1 500 Oops\r\nContent-Length: 50\r\n\r\nabc"}, {"", 50}});
  auto r = fetch_qr_code(server.services(), "tok");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to fetch QR code (status 500 Internal Server Error)");
}

}  // namespace
}  // namespace lumora::online
