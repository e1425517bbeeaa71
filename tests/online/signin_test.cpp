// send_otp and verify_otp: what goes on the wire and how an answer is read.
#include <gtest/gtest.h>

#include "online/commands.hpp"
#include "platform/system.hpp"
#include "raw_server.hpp"
#include "test_server.hpp"
#include "wire.hpp"

namespace lumora::online {
namespace {

using testing::RawTlsServer;
using testing::reply;
using testing::TestServer;
using namespace testing::wire;

const std::string kDevice = std::string("NATIVE_DESK_") + platform::platform_name();

TEST(SignIn, SendOtpPostsTheThreeHeadersInOrderAndNoBody) {
  RawTlsServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}"}});
  ASSERT_TRUE(send_otp(server.services(), "  KS-PH-1024 ").ok());
  ASSERT_TRUE(send_otp(server.services(), "").ok());
  const auto got = server.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(request_line(got[0]), "POST /api/v1/otp/send HTTP/1.1");
  // The separator's one blank plus the two in the value make three, and the trailing blank stays:
  // the Vendor ID is sent untrimmed.
  EXPECT_EQ(own_header_lines(got[0]),
            (std::vector<std::string>{"LUM-VENDOR-ID:   KS-PH-1024 ", std::string("LUM-DEVICE: ") + kDevice,
                                      "Content-Type: application/json"}));
  EXPECT_EQ(body_of(got[0]), "");
  EXPECT_NE(got[0].find("\r\nContent-Length: 0\r\n"), std::string::npos);
  // An empty Vendor ID still goes out, as an empty value.
  EXPECT_EQ(own_header_lines(got[1]).at(0), "LUM-VENDOR-ID:");
}

TEST(SignIn, VerifyOtpSendsACompactBodyWithOtpThenRequestId) {
  TestServer server(reply(200, R"({"success":true,"token":"tok","expiresInSeconds":3600})", "application/json"));
  auto r = verify_otp(server.services(), "KS-PH-1024", "req \"7\"\u00e9", "0042");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["token"], "tok");

  const auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].target, "/api/v1/otp/verify");
  // The code stays a string, so 0042 keeps its zeros; quotes in the request id are escaped, and
  // the accented letter goes out as itself rather than as an escape.
  EXPECT_EQ(got[0].body, "{\"otp\":\"0042\",\"requestId\":\"req \\\"7\\\"\u00e9\"}");
  EXPECT_EQ(got[0].headers.find("Content-Type")->second, "application/json");
}

TEST(SignIn, AnswerReadingByStatusAndBody) {
  struct Case {
    int status;
    std::string body;
    std::string result;  // the JSON result, or empty when an error is expected
    std::string error;
  };
  // A 2xx answer gives its JSON body, or {} when the body cannot be read as JSON; 100,000 nested
  // brackets count as unreadable, so depth is bounded too. Another status is an answer only if the
  // body is an object with a message key, even a null one: 401 with {"message":null} succeeds,
  // while 400 with an array around such an object and 302 with only a success key become errors
  // carrying the status text.
  const Case cases[] = {
      {200, "", "{}", ""},
      {200, "not json", "{}", ""},
      {200, R"({"a":1} trailing)", "{}", ""},
      {200, std::string(100000, '[') + std::string(100000, ']'), "{}", ""},
      {201, "[1,2]", "[1,2]", ""},
      {299, "\"text\"", "\"text\"", ""},
      {429, R"({"success":false,"message":"Too many attempts"})", R"({"success":false,"message":"Too many attempts"})",
       ""},
      {401, R"({"message":null})", R"({"message":null})", ""},
      {400, R"({"success":false,"message":"Invalid OTP"})", R"({"success":false,"message":"Invalid OTP"})", ""},
      {502, "<html><body>Bad gateway</body></html>", "", "Request failed with status 502 Bad Gateway"},
      {404, R"({"error":"nope"})", "", "Request failed with status 404 Not Found"},
      {400, R"([{"message":"x"}])", "", "Request failed with status 400 Bad Request"},
      {500, "", "", "Request failed with status 500 Internal Server Error"},
      {302, R"({"success":true})", "", "Request failed with status 302 Found"},
      {599, "{}", "", "Request failed with status 599 <unknown status code>"},
      // A stray byte inside a string is read as U+FFFD, as a text decoder would.
      {400, "{\"message\":\"caf\xE9\"}", "{\"message\":\"caf\xEF\xBF\xBD\"}", ""},
  };
  TestServer server;
  for (const auto& c : cases) {
    // One server serves the whole table, so the handler is swapped before the two calls of a row;
    // both commands must read the same answer alike.
    server.answer(reply(c.status, c.body, "application/json"));
    for (const bool verify : {false, true}) {
      auto r =
          verify ? verify_otp(server.services(), "KS-PH-1024", "r", "1234") : send_otp(server.services(), "KS-PH-1024");
      const std::string what = std::to_string(c.status) + " " + c.body + (verify ? " (verify)" : " (send)");
      if (c.error.empty()) {
        ASSERT_TRUE(r.ok()) << what << ": " << r.error();
        // Compared as text, so blanks and key order count: success must come out ahead of message,
        // as it arrived.
        EXPECT_EQ(r->dump(), c.result) << what;
      } else {
        ASSERT_FALSE(r.ok()) << what;
        EXPECT_EQ(r.error(), c.error) << what;
      }
    }
  }
}

}  // namespace
}  // namespace lumora::online
