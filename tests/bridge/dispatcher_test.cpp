/*
 * Tests the command table, the decoding of arguments, the dispatcher's threads and the JSON
 * parser. Decoding cases mostly go through call, which runs a command directly and returns its
 * reply. Ordering and blocking cases go through a Dispatcher, whose replies come back by callback
 * and reach the test through promises. The table tests compare against fixed lists, names and
 * positions, so adding or moving a command means updating them as well.
 */
#include "bridge/dispatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

#include "bridge/args.hpp"
#include "bridge/parse.hpp"
#include "offline_services.hpp"

namespace lumora::bridge {
namespace {

// Goes around the Dispatcher, so the reply is there on return. Json::parse throws on malformed
// text, so a typing mistake in a case shows up as an exception and not as an argument error.
Reply call(std::string_view name, const char* args) { return run_command(offline_services(), name, Json::parse(args)); }

// Vectors compare in order, so this fixes the sequence within each group as well as its members: 5
// reading, 6 serial and 7 concurrent commands make the eighteen.
TEST(CommandTable, HoldsTheEighteenCommandsWithTheirThreads) {
  // A job is followed while others print: its status and a printer's papers
  // are never queued behind a print.
  const std::vector<std::string_view> reading = {"search_images", "read_image_as_data_url", "read_image_thumbnail",
                                                 "print_job_status", "printer_capabilities"};
  const std::vector<std::string_view> serial = {"print_sheet",    "print_qr",         "store_auth_token",
                                                "get_auth_token", "clear_auth_token", "list_printers"};
  const std::vector<std::string_view> concurrent = {"send_otp",      "verify_otp",     "list_orders",  "list_documents",
                                                    "mark_consumed", "print_document", "fetch_qr_code"};
  std::vector<std::string_view> got_reading, got_serial, got_concurrent;
  // Whatever is neither Reading nor Serial falls into the last list, so a command given some
  // further kind of thread would show up there as a mismatch.
  for (const auto& c : command_table()) {
    (c.runs == Runs::Reading ? got_reading : c.runs == Runs::Serial ? got_serial : got_concurrent).push_back(c.name);
  }
  EXPECT_EQ(got_reading, reading);
  EXPECT_EQ(got_serial, serial);
  EXPECT_EQ(got_concurrent, concurrent);
}

TEST(CommandTable, NamesAndArgumentKeysAreUnique) {
  std::set<std::string_view> names;
  for (const auto& c : command_table()) {
    // insert reports false in `second` when the name is already in the set, which is how a
    // duplicate is caught.
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    std::set<std::string_view> keys;
    for (const auto& a : c.args) EXPECT_TRUE(keys.insert(a.key).second) << c.name << " " << a.key;
    // Compares addresses: the lookup must return the table's own entry, not an equal copy. This
    // relies on command_table() giving out the same storage on each call.
    EXPECT_EQ(find_command(c.name), &c);
  }
  EXPECT_EQ(find_command("Search_images"), nullptr);
}

// The page checks its typed command map against this file; the file must be
// what the host's table says.
TEST(CommandTable, CommittedJsonMatchesTheTable) {
  // The two literals are joined at compile time, so the build must define LUMORA_SOURCE_DIR as a
  // quoted string.
  const char* path = LUMORA_SOURCE_DIR "/ui/src/lib/host/commands.json";
  // Binary mode keeps line endings as they are on disk; a file whose line ends were converted
  // would differ from the generated text.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "cannot read " << path;
  // The parentheses around the first iterator keep this from being parsed as the declaration of a
  // function.
  const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(committed, commands_json_text())
      << "ui/src/lib/host/commands.json differs from the command table in src/bridge/commands.cpp.\n"
         "Regenerate it after a build with:  build/lumora-invoke --commands-json > ui/src/lib/host/commands.json\n"
         "then update the page's command map to match.";
}

TEST(CommandTable, JsonListsEachArgumentWithItsType) {
  // Named and kept for the whole test, because `sheet` below points into it.
  const Json json = commands_json();
  EXPECT_EQ(Json::parse(commands_json_text()), json);
  const Json* sheet = nullptr;
  for (const auto& c : json["commands"]) {
    if (c["name"] == "print_sheet") sheet = &c;
  }
  ASSERT_NE(sheet, nullptr);
  // The positions are part of what is checked, since the first failing argument in this order is
  // the one an error reports.
  EXPECT_EQ((*sheet)["args"][0], (Json{{"key", "dataUrl"}, {"type", "optionalText"}}));
  EXPECT_EQ((*sheet)["args"][1], (Json{{"key", "path"}, {"type", "optionalText"}}));
  EXPECT_EQ((*sheet)["args"][4], (Json{{"key", "photoWidthCm"}, {"type", "optionalNumber"}}));
  EXPECT_EQ((*sheet)["args"][6], (Json{{"key", "copies"}, {"type", "count"}}));
  // These two commands are found by position and not by name: 5 is the one that takes expiryMs, 6
  // is get_auth_token. A command inserted ahead of them in the table shifts both.
  EXPECT_EQ(json["commands"][5]["args"][1], (Json{{"key", "expiryMs"}, {"type", "integer"}}));
  EXPECT_EQ(json["commands"][6], (Json{{"name", "get_auth_token"}, {"args", Json::array()}}));
}

// For an unknown name dispatch returns false and leaves the reply callback alone; the callback
// here fails the test if it runs. Names must match exactly, so another case, a trailing space and
// the empty name are all unknown.
TEST(Dispatch, UnknownNamesAreNotHandled) {
  Dispatcher d(offline_services());
  for (const char* name : {"Search_images", "search_images ", "", "dialog_open", "SEND_OTP"}) {
    EXPECT_FALSE(d.dispatch(name, Json::object(), [](Reply) { ADD_FAILURE() << "replied"; })) << name;
  }
  EXPECT_EQ(not_found_text("Search_images"), "Command Search_images not found");
}

// Holds plain pointers, so the texts must live until the tests have run. Literals do; texts built
// at run time need a named object with static lifetime, as the kSheet strings below.
struct ArgCase {
  const char* command;
  const char* args;
  const char* error;  // exact text; nullptr when decoding must succeed
};

class ArgumentErrors : public ::testing::TestWithParam<ArgCase> {};

// Compares the whole error text, so a change of wording fails here too. Cases with more than one
// fault fix the order: {"folder":null,"query":1} must report folder, and {"expiryMs":true} must
// report the missing token before the boolean.
TEST_P(ArgumentErrors, FirstFailingArgumentInTableOrderIsReported) {
  const auto& c = GetParam();
  const Reply r = call(c.command, c.args);
  if (c.error) {
    ASSERT_FALSE(r.ok) << r.value.dump();
    EXPECT_EQ(r.value.get<std::string>(), c.error);
  } else {
    // Decoding passed: whatever the handler said, it is not an argument error.
    EXPECT_TRUE(r.ok || r.value.get<std::string>().rfind("invalid args", 0) != 0) << r.value.dump();
  }
}

// A printf format: the first %s takes the value of copies, the second any further members, which
// bring their own leading comma.
const char* kSheet =
    R"({"dataUrl":"x","paperWidthIn":4,"paperLengthIn":6,"copies":%s,"marginCm":0.5,"borderIn":0.5,"printer":"","colorMode":"Color"%s})";

// copies is passed as text so that a case can hold forms an integer parameter could not, such as
// 2.5. The result must fit in 511 characters; snprintf cuts off anything longer, which would leave
// broken JSON.
std::string sheet(const char* copies, const char* extra = "") {
  char buf[512];
  std::snprintf(buf, sizeof buf, kSheet, copies, extra);
  return buf;
}

// Named strings at namespace scope, because the cases below keep the pointers from c_str(); a
// temporary would be gone before the tests run.
const std::string kSheet25 = sheet("2.5");
const std::string kSheetNeg = sheet("-1");
// 2^32, one more than the largest count.
const std::string kSheetBig = sheet("4294967296");
// The largest count itself must pass, and so must an explicit null for an optional number.
const std::string kSheetMax = sheet("4294967295", R"(,"photoWidthCm":null)");
const std::string kSheetNoCopies =
    R"({"dataUrl":"x","paperWidthIn":4,"paperLengthIn":6,"marginCm":0,"borderIn":0,"printer":"","colorMode":""})";

// Covers missing keys, nulls, wrong types and values just past a limit, such as
// 9223372036854775808, which is 2^63 and one too many for expiryMs. Two print_sheet errors lack
// the "invalid args" opening: there each argument decodes on its own, and the fault is in the
// combination, with neither or both of dataUrl and path given. An unused key, or an empty array in
// place of an object, does no harm to commands that need no arguments.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentErrors,
    ::testing::Values(
        ArgCase{"search_images", R"({"folder":"/nonexistent"})",
                "invalid args `query` for command `search_images`: command search_images missing required key query"},
        ArgCase{"search_images", R"({"query":"x"})",
                "invalid args `folder` for command `search_images`: command search_images missing required key folder"},
        ArgCase{"search_images", R"({"folder":null,"query":1})",
                "invalid args `folder` for command `search_images`: invalid type: null, expected a string"},
        ArgCase{
            "read_image_as_data_url", R"({"path":42})",
            "invalid args `path` for command `read_image_as_data_url`: invalid type: integer `42`, expected a string"},
        ArgCase{"read_image_thumbnail", R"({"path":"/x.jpg","maxSide":-3})",
                "invalid args `maxSide` for command `read_image_thumbnail`: invalid value: integer `-3`, expected an "
                "integer from 0 to 4294967295"},
        ArgCase{"read_image_thumbnail", R"({"path":"/x.jpg"})",
                "invalid args `maxSide` for command `read_image_thumbnail`: command read_image_thumbnail missing "
                "required key maxSide"},
        ArgCase{
            "print_sheet",
            R"({"dataUrl":null,"paperWidthIn":4,"paperLengthIn":6,"copies":1,"marginCm":0,"borderIn":0,"printer":"","colorMode":""})",
            "print_sheet needs the photo: a dataUrl or a path"},
        ArgCase{
            "print_sheet",
            R"({"dataUrl":"x","path":"/p.jpg","paperWidthIn":4,"paperLengthIn":6,"copies":1,"marginCm":0,"borderIn":0,"printer":"","colorMode":""})",
            "print_sheet takes a dataUrl or a path, not both"},
        ArgCase{
            "print_sheet",
            R"({"dataUrl":null,"path":7,"paperWidthIn":4,"paperLengthIn":6,"copies":1,"marginCm":0,"borderIn":0,"printer":"","colorMode":""})",
            "invalid args `path` for command `print_sheet`: invalid type: integer `7`, expected a string or null"},
        ArgCase{"print_sheet", kSheet25.c_str(),
                "invalid args `copies` for command `print_sheet`: invalid value: floating point `2.5`, expected an "
                "integer from 0 to 4294967295"},
        ArgCase{"print_sheet", kSheetNeg.c_str(),
                "invalid args `copies` for command `print_sheet`: invalid value: integer `-1`, expected an integer "
                "from 0 to 4294967295"},
        ArgCase{"print_sheet", kSheetBig.c_str(),
                "invalid args `copies` for command `print_sheet`: invalid value: integer `4294967296`, expected an "
                "integer from 0 to 4294967295"},
        ArgCase{"print_sheet", kSheetNoCopies.c_str(),
                "invalid args `copies` for command `print_sheet`: command print_sheet missing required key copies"},
        ArgCase{"print_sheet", kSheetMax.c_str(), nullptr},
        ArgCase{"print_sheet", R"({"dataUrl":"x","paperWidthIn":"4"})",
                "invalid args `paperWidthIn` for command `print_sheet`: invalid type: string \"4\", expected a number"},
        ArgCase{"print_sheet", R"({"dataUrl":"x","paperWidthIn":4,"paperLengthIn":6,"photoWidthCm":"3","copies":1})",
                "invalid args `photoWidthCm` for command `print_sheet`: invalid type: string \"3\", expected a number "
                "or null"},
        ArgCase{"store_auth_token", R"({"token":"t","expiryMs":1.5})",
                "invalid args `expiryMs` for command `store_auth_token`: invalid value: floating point `1.5`, expected "
                "an integer from -9223372036854775808 to 9223372036854775807"},
        ArgCase{"store_auth_token", R"({"token":"t","expiryMs":9223372036854775808})",
                "invalid args `expiryMs` for command `store_auth_token`: invalid value: integer `9223372036854775808`, "
                "expected an integer from -9223372036854775808 to 9223372036854775807"},
        ArgCase{"store_auth_token", R"({"expiryMs":true})",
                "invalid args `token` for command `store_auth_token`: command store_auth_token missing required key "
                "token"},
        ArgCase{"get_auth_token", R"({"unused":[1,2]})", nullptr}, ArgCase{"list_printers", R"([])", nullptr},
        ArgCase{"verify_otp", R"({"vendorId":"AB-CD-1234","otp":"1234"})",
                "invalid args `requestId` for command `verify_otp`: command verify_otp missing required key "
                "requestId"},
        ArgCase{
            "print_document",
            R"({"token":"t","orderId":"o","documentId":"d","documentType":"pdf","printCode":"A1010","printer":"p","colorMode":"Color","paperWidthIn":8.5})",
            "invalid args `paperLengthIn` for command `print_document`: command print_document missing required "
            "key paperLengthIn"},
        ArgCase{"fetch_qr_code", R"({"token":{}})",
                "invalid args `token` for command `fetch_qr_code`: invalid type: a map, expected a string"}));

// Reads the second key first: taking one text out of the record must leave the other in place.
TEST(Args, TextIsMovedOutWithoutTouchingOtherKeys) {
  Json args = Json::parse(R"({"a":"first","b":"second"})");
  const ArgReader r("cmd", args);
  EXPECT_EQ(*r.text("b"), "second");
  EXPECT_EQ(*r.text("a"), "first");
}

TEST(Args, OptionalNumberAndIntegerEdges) {
  Json args = Json::parse(R"({"a":null,"b":2,"c":-5,"d":3.0,"e":0})");
  const ArgReader r("cmd", args);
  // Two layers: the Result says whether the reading worked, the optional inside it whether there
  // was a number. Null and an absent key both read as success without a number, and a present one
  // takes two stars to reach.
  EXPECT_FALSE(r.optional_number("a")->has_value());
  EXPECT_FALSE(r.optional_number("absent")->has_value());
  EXPECT_EQ(**r.optional_number("b"), 2.0);
  EXPECT_EQ(*r.integer("c"), -5);
  EXPECT_EQ(*r.number("b"), 2.0);   // integers are numbers too
  EXPECT_FALSE(r.count("d").ok());  // a fraction part, even zero, is not a count
  EXPECT_EQ(*r.count("e"), 0u);
}

// With offline services both calls fail, and that is enough: the test is that each callback runs.
// A second reply to the same call would make set_value throw.
TEST(Dispatch, TwoVendorCallsBackToBackAreBothAnswered) {
  Dispatcher d(offline_services());
  std::promise<Reply> a, b;
  ASSERT_TRUE(d.dispatch("list_orders", Json{{"token", "t"}}, [&](Reply r) { a.set_value(std::move(r)); }));
  ASSERT_TRUE(d.dispatch("list_orders", Json{{"token", "t"}}, [&](Reply r) { b.set_value(std::move(r)); }));
  // Taking the futures after the calls loses nothing, since a promise keeps a value set before its
  // future is asked for.
  auto fa = a.get_future(), fb = b.get_future();
  ASSERT_EQ(fa.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(fb.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(fa.get().ok);
  EXPECT_FALSE(fb.get().ok);
}

// Alternates two serial commands, print_qr for even i and print_sheet for odd, so the order has to
// hold across different commands and not just within one.
TEST(Dispatch, LocalCommandsAreAnsweredOnceEachInCallOrder) {
  // Declared outside the inner block so that they outlive the dispatcher, whose callbacks use them
  // by reference.
  std::mutex m;
  std::vector<int> order;
  std::promise<void> all;
  {
    Dispatcher d(offline_services());
    for (int i = 0; i < 20; ++i) {
      const char* name = i % 2 ? "print_sheet" : "print_qr";
      // i is captured by value because the loop changes it before the reply may arrive. The empty
      // argument record makes the command fail, so nothing gets printed.
      ASSERT_TRUE(d.dispatch(name, Json::object(), [&, i](Reply r) {
        EXPECT_FALSE(r.ok);
        std::lock_guard lock(m);
        order.push_back(i);
        // The twentieth reply wakes the test. An extra one would not set the promise again but
        // would lengthen the list, and the comparison at the end would fail.
        if (order.size() == 20) all.set_value();
      }));
    }
    ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[i] = i;
  // Compared once the dispatcher has been destroyed, so a stray reply given before then is counted
  // too.
  EXPECT_EQ(order, expected);
}

// A credential store that waits, as the system's does while it asks the
// operator to unlock it.
class WaitingSecretStore final : public platform::SecretStore {
 public:
  explicit WaitingSecretStore(std::shared_future<void> go) : go_(std::move(go)) {}
  // Holds up the calling thread until the test fulfils the promise, then answers like an empty
  // store: success, with no value found.
  Result<std::optional<std::string>> read(const std::string&, const std::string&) override {
    go_.wait();
    return std::optional<std::string>{};
  }
  Result<void> write(const std::string&, const std::string&, const std::string&) override { return {}; }
  Result<void> erase(const std::string&, const std::string&) override { return {}; }

 private:
  // A shared future can be copied, so every store the factory makes can wait on the same promise.
  std::shared_future<void> go_;
};

// Blocks a serial command inside the credential store and checks that two reading commands are
// answered in the meantime.
TEST(Dispatch, ReadingCommandsDoNotWaitBehindTheCredentialStore) {
  std::promise<void> unlock;
  platform::Services s = offline_services();
  // The future is taken once, when the lambda is created, because a promise gives out its future a
  // single time; the lambda then hands a copy to each store it makes.
  s.secret_store = [go = unlock.get_future().share()] { return std::make_unique<WaitingSecretStore>(go); };
  // Like `unlock`, declared before the inner block, so the callbacks' references stay valid for as
  // long as the dispatcher lives.
  std::promise<Reply> token, searched, read;
  {
    Dispatcher d(std::move(s));
    // Sent first, so that the blocking command is already under way or queued when the reading
    // ones arrive.
    ASSERT_TRUE(d.dispatch("get_auth_token", Json::object(), [&](Reply r) { token.set_value(std::move(r)); }));
    ASSERT_TRUE(d.dispatch("search_images", Json{{"folder", "/nonexistent-lumora"}, {"query", "x"}},
                           [&](Reply r) { searched.set_value(std::move(r)); }));
    ASSERT_TRUE(d.dispatch("read_image_thumbnail", Json{{"path", "/nonexistent-lumora.jpg"}, {"maxSide", 256}},
                           [&](Reply r) { read.set_value(std::move(r)); }));
    // Both are answered while the store still waits (the bound only keeps a
    // broken build from hanging).
    auto fs = searched.get_future(), fr = read.get_future();
    ASSERT_EQ(fs.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(fr.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Searching a folder that does not exist succeeds, while reading a file that does not exist is
    // an error.
    EXPECT_TRUE(fs.get().ok);
    EXPECT_FALSE(fr.get().ok);
    auto ft = token.get_future();
    // A wait of zero seconds just polls. The token's reply must still be outstanding; otherwise
    // the store was not blocking and the two answers above would prove nothing.
    EXPECT_NE(ft.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    // Lets the held read return, after which the token command has to be answered as well.
    unlock.set_value();
    ASSERT_EQ(ft.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }
}

}  // namespace
}  // namespace lumora::bridge

namespace lumora::bridge {
namespace {

// The kinds matter to argument decoding, which tells integers from fractions: -5 stays an integer,
// 2^64 - 1 stays unsigned and exact, and 2.5 stays a float.
TEST(ParseJson, KeepsEveryKindOfValueAndRefusesBrokenText) {
  auto v = parse_json(R"({"s":"a\"b\u00e9","i":-5,"u":18446744073709551615,"d":2.5,"t":true,"n":null,)"
                      R"("a":[1,{"k":"v"}],"big":4294967296})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ((*v)["s"], "a\"b\xc3\xa9");
  EXPECT_TRUE((*v)["i"].is_number_integer());
  EXPECT_EQ((*v)["i"].get<std::int64_t>(), -5);
  EXPECT_TRUE((*v)["u"].is_number_unsigned());
  EXPECT_TRUE((*v)["d"].is_number_float());  // a fraction is never a count
  EXPECT_EQ((*v)["t"], true);
  EXPECT_TRUE((*v)["n"].is_null());
  EXPECT_EQ((*v)["a"][1]["k"], "v");
  // Argument decoding sees the same kinds as with the general parser.
  EXPECT_FALSE(ArgReader("c", *v).count("d").ok());
  // 2^32 is kept by the parser and refused by the reader, being one more than a count may hold.
  EXPECT_FALSE(ArgReader("c", *v).count("big").ok());
  // In turn: no text, an unclosed object, text after the end, a trailing comma, a byte that is not
  // UTF-8 and a word cut short. The FF byte is refused because its string is the whole document;
  // as a member of an object it would be accepted here and refused later under its key.
  for (const char* broken : {"", "{", "{\"a\":1} x", "[1,]", "\"\xff\"", "nul"}) {
    EXPECT_FALSE(parse_json(broken).has_value()) << broken;
  }
}

// Photos arrive as data URLs of this size, so a text of thirty million characters must come
// through whole.
TEST(ParseJson, ReadsALargeDataUrlArgument) {
  std::string url = "data:image/png;base64,";
  url.append(30'000'000, 'A');
  const auto v = parse_json(R"({"dataUrl":")" + url + R"("})");
  ASSERT_TRUE(v.has_value());
  // get_ref looks at the string in place; get would copy all of it just to read its size.
  EXPECT_EQ((*v)["dataUrl"].get_ref<const std::string&>().size(), url.size());
}

}  // namespace
}  // namespace lumora::bridge
