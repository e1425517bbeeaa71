/*
 * Checks the transport that carries commands from the page to the shell and replies back. A
 * request passes the method and token check, its path yields the command name, its body yields
 * JSON arguments, and encode turns the command's reply into a response. Large text takes a second
 * way: encode also returns a script to run in the page, and the response then carries just an id.
 * The ids are counted inside each transport object, so the order of encode calls matters within a
 * test.
 */
#include "shell/bridge_transport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumora::shell {
namespace {

// Returns the first value whose name matches exactly, case included. The "(absent)" marker lets a
// test tell a missing header from one with an empty value.
std::string header(const Response& r, const std::string& name) {
  for (const auto& [key, value] : r.headers) {
    if (key == name) return value;
  }
  return "(absent)";
}

TEST(BridgeTransport, OnlyAPostWithThisShellsTokenIsAccepted) {
  // Passing the token in fixes it, so that near misses can be written out below.
  const BridgeTransport t("0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(t.accepts("POST", "0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(t.accepts("GET", "0123456789abcdef0123456789abcdef"));
  // The method is compared with its case, so "post" is not "POST".
  EXPECT_FALSE(t.accepts("post", "0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(t.accepts(nullptr, "0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(t.accepts("POST", nullptr));
  EXPECT_FALSE(t.accepts("POST", ""));
  // Same length, with just the last character changed: the comparison has to reach the end.
  EXPECT_FALSE(t.accepts("POST", "0123456789abcdef0123456789abcdee"));
  EXPECT_FALSE(t.accepts("POST", "0123456789abcdef0123456789abcdef0"));  // a longer guess with the right start
  EXPECT_FALSE(t.accepts("POST", "0123456789abcdef"));
  const Response refused = BridgeTransport::refusal();
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, "Not allowed");
}

TEST(BridgeTransport, EachShellHasItsOwnTokenAndPutsItInThePageScript) {
  // Without an argument each transport makes a token of its own.
  const BridgeTransport a, b;
  EXPECT_EQ(a.token().size(), 32u);
  EXPECT_EQ(a.token().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a.token(), b.token());
  const std::string script = a.page_script();
  // The token is placed in the script as a quoted literal. Being nothing but hex digits, it needs
  // no escaping there.
  EXPECT_NE(script.find("const token = \"" + a.token() + "\""), std::string::npos);
  EXPECT_NE(script.find("__lumora_invoke"), std::string::npos);
  EXPECT_EQ(script.find(b.token()), std::string::npos);
}

TEST(BridgeTransport, InvokePathsNameTheirCommand) {
  EXPECT_EQ(BridgeTransport::command_of("/__lumora/invoke/print_sheet"), "print_sheet");
  // %5F is an underscore; the command name is decoded after the prefix is taken off.
  EXPECT_EQ(BridgeTransport::command_of("/__lumora/invoke/print%5Fsheet"), "print_sheet");
  // An empty name and no name differ: with the closing slash the path is an invoke path whose
  // command is "", without it the path is no invoke path and gives nullopt.
  EXPECT_EQ(BridgeTransport::command_of("/__lumora/invoke/"), "");  // answered as an unknown command
  EXPECT_EQ(BridgeTransport::command_of("/__lumora/invoke"), std::nullopt);
  EXPECT_EQ(BridgeTransport::command_of("/index.html"), std::nullopt);
  EXPECT_EQ(BridgeTransport::command_of("/x/__lumora/invoke/print_sheet"), std::nullopt);
}

TEST(BridgeTransport, BodiesThatAreNotJsonReadAsNoArguments) {
  std::string good = R"({"folder":"/srv","query":"smith"})";
  EXPECT_EQ(BridgeTransport::arguments(good)["query"], "smith");
  // The last body begins with a complete object, yet the text after it makes the whole body count
  // as not JSON.
  for (std::string bad : {"", "{", "not json", "{\"a\":1} trailing"}) {
    EXPECT_EQ(BridgeTransport::arguments(bad), Json::object()) << bad;
  }
}

TEST(BridgeTransport, RepliesAreEncodedByKind) {
  BridgeTransport t("t");
  {
    // A reply is a success flag and a value; the last argument tells encode whether there is a
    // page to push into. A failure sends its message as the plain body and has no kind header.
    auto e = t.encode(bridge::Reply{false, Json("Command x not found")}, true);
    EXPECT_EQ(e.response.status, 500);
    EXPECT_EQ(e.response.body, "Command x not found");
    EXPECT_EQ(header(e.response, BridgeTransport::kKindHeader), "(absent)");
    EXPECT_TRUE(e.push_script.empty());
  }
  {
    auto e = t.encode(bridge::Reply{true, Json("data:image/png;base64,AAAA")}, true);
    EXPECT_EQ(e.response.status, 200);
    EXPECT_EQ(e.response.content_type, "text/plain; charset=utf-8");
    // A string result travels as its bare characters, without the quotes JSON would add.
    EXPECT_EQ(e.response.body, "data:image/png;base64,AAAA");
    EXPECT_EQ(header(e.response, BridgeTransport::kKindHeader), "text");
    EXPECT_TRUE(e.push_script.empty());
  }
  {
    // Text that is not valid UTF-8 still becomes a reply rather than an exception.
    auto e = t.encode(bridge::Reply{true, Json{{"name", "caf\xe9"}, {"n", 2}}}, true);
    EXPECT_EQ(e.response.status, 200);
    EXPECT_EQ(e.response.content_type, "application/json");
    // The lone byte E9 is replaced by EF BF BD, the UTF-8 form of the replacement character
    // U+FFFD.
    EXPECT_EQ(e.response.body, "{\"name\":\"caf\xef\xbf\xbd\",\"n\":2}");
    EXPECT_EQ(header(e.response, BridgeTransport::kKindHeader), "json");
  }
}

TEST(BridgeTransport, LargeTextIsPushedAsAScriptLiteralAndTheFetchNamesIt) {
  BridgeTransport t("t");
  // One character over the threshold is the shortest text that gets pushed.
  const std::string big(BridgeTransport::kPushThreshold + 1, 'A');
  auto first = t.encode(bridge::Reply{true, Json(big)}, true);
  EXPECT_EQ(header(first.response, BridgeTransport::kKindHeader), "pushed");
  // The body is just the id, the same one the script passes to __lumora_take, so the page can
  // match the pushed text to its request.
  EXPECT_EQ(first.response.body, "1");
  EXPECT_EQ(first.push_script, "window.__lumora_take(\"1\",\"" + big + "\");");

  // Quotes, line breaks and non-ASCII text are escaped as JSON; ids count up.
  const std::string tricky = big + "\"\n\\é";
  auto second = t.encode(bridge::Reply{true, Json(tricky)}, true);
  EXPECT_EQ(second.response.body, "2");
  EXPECT_EQ(second.push_script, "window.__lumora_take(\"2\"," + Json(tricky).dump() + ");");

  // Without a page to push into, or at the threshold, the text goes in the response.
  auto no_page = t.encode(bridge::Reply{true, Json(big)}, false);
  EXPECT_EQ(header(no_page.response, BridgeTransport::kKindHeader), "text");
  EXPECT_EQ(no_page.response.body.size(), big.size());
  // Exactly kPushThreshold characters still travel in the response, so the limit itself is not
  // pushed.
  auto at_limit = t.encode(bridge::Reply{true, Json(std::string(BridgeTransport::kPushThreshold, 'A'))}, true);
  EXPECT_EQ(header(at_limit.response, BridgeTransport::kKindHeader), "text");
  EXPECT_TRUE(at_limit.push_script.empty());
}

}  // namespace
}  // namespace lumora::shell
