// list_orders, list_documents and mark_consumed against a loopback server.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "online/commands.hpp"
#include "raw_server.hpp"
#include "test_server.hpp"
#include "wire.hpp"

namespace lumora::online {
namespace {

using testing::RawTlsServer;
using testing::reply;
using testing::TestServer;
using namespace testing::wire;

// An empty error is what marks a row as a success, so a row that expects failure must fill it in.
struct Case {
  int status;
  std::string body;
  std::string result;  // the JSON result; empty when an error is expected
  std::string error;   // the error text, or a part of it for parser descriptions
};

// nested(2) gives "[[]]": the depth is the number of arrays inside one another, with nothing in
// the innermost.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The ASSERT macros return only from this helper, so after a failed row the caller's loop goes on;
// what tells the rows apart in the output. Errors are matched as a part of the text, because
// parser descriptions carry more than the table spells out.
void expect_case(const Result<Json>& r, const Case& c, const std::string& what) {
  if (c.error.empty()) {
    ASSERT_TRUE(r.ok()) << what << ": " << r.error();
    // Comparing the written text also pins the order of keys: orderId comes before
    // confirmationNumber in the table, which sorted keys would reverse.
    EXPECT_EQ(r->dump(), c.result) << what;
  } else {
    ASSERT_FALSE(r.ok()) << what;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << what << ": " << r.error();
  }
}

// A successful reply is passed on as it came, even when it is an object and not a list. The depth
// rows pin the limit from both sides: 512 levels pass and 200000 are refused. Among the failures
// only 401 has a text of its own; the others name the status, and the reply's body never shows in
// the error.
TEST(ListOrders, ByStatusAndBody) {
  const Case cases[] = {
      {200, R"([{"orderId":"o-1","username":"Ana","confirmationNumber":"CN-88213","documentCount":2}])",
       R"([{"orderId":"o-1","username":"Ana","confirmationNumber":"CN-88213","documentCount":2}])", ""},
      {200, "[]", "[]", ""},
      {202, R"({"not":"an array"})", R"({"not":"an array"})", ""},
      {200, "", "", "parse error"},
      {200, "[1,2] extra", "", "parse error"},
      // Deep enough to overflow the stack when the reply is written for the page.
      {200, nested(200000), "", "nested more than 512 levels deep"},
      {200, nested(512), nested(512), ""},
      {200, "[\"[[[[\\\"[[\"]", "[\"[[[[\\\"[[\"]", ""},
      {401, R"({"message":"expired"})", "", "Session expired. Please log in again."},
      {403, "[]", "", "Failed to load orders (status 403 Forbidden)"},
      {404, "", "", "Failed to load orders (status 404 Not Found)"},
      {500, "oops", "", "Failed to load orders (status 500 Internal Server Error)"},
  };
  TestServer server;
  for (const auto& c : cases) {
    // One server takes all rows, and its answer is exchanged before each call.
    server.answer(reply(c.status, c.body, "application/json"));
    expect_case(list_orders(server.services(), "tok"), c, std::to_string(c.status) + " " + c.body);
  }
  const auto got = server.received();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].target, "/print-orders/orders");
}

TEST(ListOrders, AnEmptyBodyFailsWithTheParsersDescriptionNotAnEmptyList) {
  TestServer server(reply(200, ""));
  auto r = list_orders(server.services(), "tok");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("unexpected end of input"), std::string::npos) << r.error();
}

// Here 404 also has its own text, the same with or without a message in the body. 410 shows that
// other statuses still get the general one.
TEST(ListDocuments, ByStatusAndBody) {
  const Case cases[] = {
      {200, R"({"documents":[{"id":"d-1","filename":"a.pdf","extension":"pdf"}]})",
       R"({"documents":[{"id":"d-1","filename":"a.pdf","extension":"pdf"}]})", ""},
      {200, "[1]", "[1]", ""},
      {200, "{", "", "parse error"},
      {404, R"({"message":"wrong print code"})", "", "Order not found."},
      {404, "", "", "Order not found."},
      {401, "", "", "Session expired. Please log in again."},
      {500, "", "", "Failed to load documents (status 500 Internal Server Error)"},
      {410, "{}", "", "Failed to load documents (status 410 Gone)"},
  };
  TestServer server;
  for (const auto& c : cases) {
    server.answer(reply(c.status, c.body, "application/json"));
    expect_case(list_documents(server.services(), "tok", "o-1", "A1010"), c, std::to_string(c.status) + " " + c.body);
  }
}

// Success is JSON null whatever the body holds, even text that is not JSON. A 401 gets the general
// text here, unlike in the two list commands.
TEST(MarkConsumed, ByStatus) {
  const Case cases[] = {
      {200, R"({"ok":true})", "null", ""},
      {204, "", "null", ""},
      {200, "not json at all", "null", ""},
      {401, R"({"message":"expired"})", "", "Failed to mark consumed (status 401 Unauthorized)"},
      {404, "", "", "Failed to mark consumed (status 404 Not Found)"},
      {500, "", "", "Failed to mark consumed (status 500 Internal Server Error)"},
  };
  TestServer server;
  for (const auto& c : cases) {
    server.answer(reply(c.status, c.body, "application/json"));
    expect_case(mark_consumed(server.services(), "tok", "o-1", "d-1", "A1010"), c, std::to_string(c.status));
  }
  const auto got = server.received();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].target, "/print-orders/orders/o-1/documents/d-1/consumed?printCode=A1010");
  // The print code travels in the query, so the POST itself carries nothing.
  EXPECT_EQ(got[0].body, "");
}

TEST(SessionRequests, CarryOnlyTheBearerHeaderAndNoBody) {
  // The raw server keeps the request bytes as they arrived, which lets the test see each header
  // line. Its one scripted answer is repeated for each connection, and "[]" suits all four
  // commands: two parse it, one ignores it and one encodes it.
  RawTlsServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]"}});
  const auto services = server.services();
  // The blank in the token shows that it goes into the header as it is, without percent encoding.
  ASSERT_TRUE(list_orders(services, "tok en").ok());
  ASSERT_TRUE(list_documents(services, "tok en", "o-1", "A1010").ok());
  ASSERT_TRUE(mark_consumed(services, "tok en", "o-1", "d-1", "A1010").ok());
  ASSERT_TRUE(fetch_qr_code(services, "tok en").ok());
  const auto got = server.requests();
  ASSERT_EQ(got.size(), 4u);
  for (const auto& raw : got) {
    EXPECT_EQ(own_header_lines(raw), std::vector<std::string>{"Authorization: Bearer tok en"}) << raw;
    EXPECT_EQ(body_of(raw), "") << raw;
  }
  // Requests are stored in the order of the calls, because each call returns before the next
  // begins; index 2 is mark_consumed.
  EXPECT_EQ(request_line(got[2]), "POST /print-orders/orders/o-1/documents/d-1/consumed?printCode=A1010 HTTP/1.1");
}

// Characters that would end a path segment or a query value are percent-encoded, so "a/b?c" stays
// one segment. An identifier that is just ".." needs its dots encoded as well, since it would
// otherwise mean the parent folder. Inside "d/../../qrcode" the encoded slashes already take that
// meaning from the dots.
TEST(SessionRequests, HostileIdentifiersStayInsideTheirPlace) {
  TestServer server(reply(200, "{}"));
  const auto services = server.services();
  ASSERT_TRUE(list_documents(services, "t", "a/b?c", "A1&x=1#f").ok());
  ASSERT_TRUE(mark_consumed(services, "t", "..", "d/../../qrcode", "A 1").ok());
  const auto got = server.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].target, "/print-orders/orders/a%2Fb%3Fc/documents?printCode=A1%26x%3D1%23f");
  EXPECT_EQ(got[1].target, "/print-orders/orders/%2E%2E/documents/d%2F..%2F..%2Fqrcode/consumed?printCode=A%201");
}

// An answer whose body breaks off after a few bytes.
std::vector<RawTlsServer::Piece> cut_short(int status) {
  // The header promises 100 bytes and 6 follow. The empty second piece sends nothing and only
  // holds the connection open for 50 ms before it drops.
  return {{"HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n[{\"ord"},
          {"", 50}};
}

// The list commands need the whole body, so a broken transfer is their error even for 401, where a
// complete reply would give the session text. mark_consumed goes by the status alone.
TEST(SessionRequests, ABodyThatBreaksOffFailsOnlyTheCommandsThatReadIt) {
  for (const int status : {200, 401, 500}) {
    RawTlsServer server(cut_short(status));
    const auto services = server.services();
    for (auto r : {list_orders(services, "t"), list_documents(services, "t", "o", "A1010")}) {
      ASSERT_FALSE(r.ok()) << status;
      // libcurl's own words, whatever the status was.
      EXPECT_TRUE(r.error().find("partial") != std::string::npos || r.error().find("receiv") != std::string::npos ||
                  r.error().find("eof") != std::string::npos)
          << status << ": " << r.error();
      EXPECT_EQ(r.error().find("Session expired"), std::string::npos);
    }
    // mark_consumed never reads the body.
    auto consumed = mark_consumed(services, "t", "o", "d", "A1010");
    if (status == 200) {
      EXPECT_TRUE(consumed.ok()) << consumed.error();
    } else {
      ASSERT_FALSE(consumed.ok());
      // Position 0 means the text starts this way.
      EXPECT_EQ(consumed.error().find("Failed to mark consumed (status "), 0u) << consumed.error();
    }
  }
}

// The promised 13 bytes come as 6, 6 and 1, with pauses of 600 and 300 ms between them. The
// closing newline belongs to the body but is blank space to the parser, so it is missing from the
// result.
TEST(SessionRequests, ASlowAnswerIsWaitedFor) {
  RawTlsServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 13\r\nConnection: close\r\n\r\n[{\"a\":", 0},
                       {"1},{}]", 600},
                       {"\n", 300}});
  auto r = list_orders(server.services(), "t");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->dump(), R"([{"a":1},{}])");
}

TEST(SessionRequests, AConnectionClosedWithoutAnswerGivesTheClientsDescription) {
  // With no pieces the server still completes the handshake and reads the request, then closes.
  // There is no status to report, so the "Failed to load" text must not appear.
  RawTlsServer server({});
  auto r = list_orders(server.services(), "t");
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  EXPECT_EQ(r.error().find("Failed to load"), std::string::npos) << r.error();
}

TEST(SessionRequests, TwoListOrdersAtOnceAreBothAnswered) {
  // Each answer waits until both requests are in: only calls running side by
  // side can finish.
  std::mutex m;
  // These are declared before the server and so destroyed after it, which keeps them alive for the
  // handler that refers to them.
  std::condition_variable cv;
  int arrived = 0;
  TestServer server([&](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(m);
    ++arrived;
    cv.notify_all();
    // Waiting releases the mutex, so the second handler can enter and count itself. If the calls
    // ran one after the other, the first would give up after 10 seconds and answer 503, and the
    // test fails instead of hanging.
    const bool both = cv.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= 2; });
    res.status = both ? 200 : 503;
    // Sending the header back shows that each caller got the answer to its own request.
    res.set_content("[\"" + req.get_header_value("Authorization") + "\"]", "application/json");
  });
  const auto services = server.services();
  // launch::async is needed: the default policy may put off the call until get(), which would run
  // the two in turn.
  auto a = std::async(std::launch::async, [&] { return list_orders(services, "one"); });
  auto b = std::async(std::launch::async, [&] { return list_orders(services, "two"); });
  auto ra = a.get();
  auto rb = b.get();
  ASSERT_TRUE(ra.ok()) << ra.error();
  ASSERT_TRUE(rb.ok()) << rb.error();
  EXPECT_EQ(ra->dump(), R"(["Bearer one"])");
  EXPECT_EQ(rb->dump(), R"(["Bearer two"])");
}

}  // namespace
}  // namespace lumora::online
