// Arguments that are JSON in form but beyond what the host can hold: the
// error names the key that held them, as for a value of the wrong kind.
#include "bridge/args.hpp"

#include <gtest/gtest.h>

#include <string>

#include "bridge/dispatcher.hpp"
#include "bridge/parse.hpp"
#include "offline_services.hpp"

namespace lumora::bridge {
namespace {

// A print_sheet record with `member` written last. Where the member repeats a key already present,
// such as copies, the later value is the one the command reads, so a case can replace a good value
// with a bad one.
std::string sheet_with(const std::string& member) {
  return R"({"dataUrl":"x","paperWidthIn":4,"paperLengthIn":6,"copies":1,"marginCm":0,"borderIn":0,)"
         R"("printer":"","colorMode":"Color",)" +
         member + "}";
}

// Takes each case through parse_json and then run_command, since the two share the work: the
// parser has to accept a record holding a value it cannot represent, and argument reading has to
// refuse that value under its key. The wording depends on what the argument wants: 1e400 is an
// "invalid value" for paperWidthIn, which takes numbers, but an "invalid type" for folder, which
// takes text.
TEST(UnreadableArguments, TheErrorNamesTheKey) {
  // One more than the largest unsigned 64-bit integer.
  const std::string big = "18446744073709551616";  // 2^64
  // Far too long to quote whole: the expected error shows the leading digits and then three dots.
  const std::string huge(400, '9');
  const struct {
    const char* command;
    std::string args;
    const char* error;  // nullptr: decoding passes
  } cases[] = {
      {"print_sheet", sheet_with(R"("copies":)" + big),
       "invalid args `copies` for command `print_sheet`: invalid value: integer `18446744073709551616`, expected an "
       "integer from 0 to 4294967295"},
      {"store_auth_token", R"({"token":"t","expiryMs":-)" + big + "}",
       "invalid args `expiryMs` for command `store_auth_token`: invalid value: integer `-18446744073709551616`, "
       "expected an integer from -9223372036854775808 to 9223372036854775807"},
      {"store_auth_token", R"({"token":"t","expiryMs":)" + huge + "}",
       "invalid args `expiryMs` for command `store_auth_token`: invalid value: integer "
       "`9999999999999999999999999999999999999999...`, expected an integer from -9223372036854775808 to "
       "9223372036854775807"},
      {"print_sheet", sheet_with(R"("paperWidthIn":1e400)"),
       "invalid args `paperWidthIn` for command `print_sheet`: invalid value: out-of-range number `1e400`, expected a "
       "number"},
      {"print_sheet", sheet_with(R"("photoWidthCm":-1E+400)"),
       "invalid args `photoWidthCm` for command `print_sheet`: invalid value: out-of-range number `-1E+400`, expected "
       "a number or null"},
      // A whole number beyond 64 bits is still a number.
      {"print_sheet", sheet_with(R"("paperWidthIn":)" + big), nullptr},
      {"search_images", R"({"folder":1e400,"query":"x"})",
       "invalid args `folder` for command `search_images`: invalid type: out-of-range number `1e400`, expected a "
       "string"},
      {"search_images", R"({"folder":"/srv","query":"a\ud800b"})",
       "invalid args `query` for command `search_images`: invalid value: string with a lone surrogate `\\ud800`, "
       "expected a string"},
      {"search_images", R"({"folder":"\udc00\ud83d\ude00","query":"x"})",
       "invalid args `folder` for command `search_images`: invalid value: string with a lone surrogate `\\udc00`, "
       "expected a string"},
      {"search_images", R"({"folder":"\ud83d\ud83d\ude00","query":"x"})",
       "invalid args `folder` for command `search_images`: invalid value: string with a lone surrogate `\\ud83d`, "
       "expected a string"},
      {"read_image_as_data_url", "{\"path\":\"/tmp/\xff.png\"}",
       "invalid args `path` for command `read_image_as_data_url`: invalid value: string that is not valid UTF-8, "
       "expected a string"},
      {"read_image_as_data_url", "{\"path\":\"\xed\xa0\x80\"}",
       "invalid args `path` for command `read_image_as_data_url`: invalid value: string that is not valid UTF-8, "
       "expected a string"},
      {"print_sheet", sheet_with("\"copies\":\"\xc3\""),
       "invalid args `copies` for command `print_sheet`: invalid type: string that is not valid UTF-8, expected an "
       "integer from 0 to 4294967295"},
      // The first failing argument in table order wins, wherever the text is.
      {"print_sheet", sheet_with(R"("borderIn":1e999,"dataUrl":"\ud800")"),
       "invalid args `dataUrl` for command `print_sheet`: invalid value: string with a lone surrogate `\\ud800`, "
       "expected a string or null"},
      // A value no command reads is ignored, as any unused key is.
      {"get_auth_token", R"({"x":1e400,"y":["\udfff",{"z":)" + big + "}]}", nullptr},
  };
  for (const auto& c : cases) {
    auto args = parse_json(c.args);
    // Parsing must succeed even for 1e400 or a lone surrogate; a refusal here would lose the name
    // of the key.
    ASSERT_TRUE(args.has_value()) << c.args;
    const Reply r = run_command(offline_services(), c.command, std::move(*args));
    if (c.error) {
      ASSERT_FALSE(r.ok) << c.args;
      EXPECT_EQ(r.value.get<std::string>(), c.error) << c.args;
    } else {
      // With no expected error the command may still fail for reasons of its own; what it must not
      // return is a text that starts with "invalid args".
      EXPECT_TRUE(r.ok || r.value.get<std::string>().rfind("invalid args", 0) != 0) << r.value.dump();
    }
  }
}

// An optional boolean is false unless it is true; anything but a boolean or
// null is refused with its key named.
TEST(OptionalBoolean, AbsentAndNullAreFalse) {
  const struct {
    const char* args;
    bool value;
    const char* error;
  } cases[] = {
      {"{}", false, nullptr},
      {R"({"cutGuides":null})", false, nullptr},
      {R"({"cutGuides":false})", false, nullptr},
      {R"({"cutGuides":true})", true, nullptr},
      {R"({"cutGuides":"yes"})", false,
       R"(invalid args `cutGuides` for command `print_sheet`: invalid type: string "yes", expected a boolean or null)"},
      {R"({"cutGuides":1})", false,
       "invalid args `cutGuides` for command `print_sheet`: invalid type: integer `1`, expected a boolean or null"},
  };
  for (const auto& c : cases) {
    auto args = parse_json(c.args);
    ASSERT_TRUE(args.has_value()) << c.args;
    // Calls the reader directly, so that the value it decodes can be checked and not just the
    // error text a command would reply with.
    const ArgReader reader("print_sheet", *args);
    const auto v = reader.optional_boolean("cutGuides");
    if (c.error) {
      ASSERT_FALSE(v) << c.args;
      EXPECT_EQ(v.error(), c.error);
    } else {
      // v tests true when the reading succeeded, whatever boolean it carries: for {} it passes
      // here and *v is false.
      ASSERT_TRUE(v) << c.args << ": " << v.error();
      EXPECT_EQ(*v, c.value) << c.args;
    }
  }
}

// One value that cannot be held must not disturb its neighbours, so the record mixes 1e400 with
// escapes, integers at the edge of their range, a fraction and a nested array.
TEST(UnreadableArguments, OtherValuesOfTheRecordReadAsUsual) {
  const auto v = parse_json(
      R"({"bad":1e400,"s":"\u00e9\ud83d\ude00\n\"\\\/","i":-5,"u":18446744073709551615,"d":2.5e-3,"a":[true,false,null,{}],"s":"again"})");
  ASSERT_TRUE(v.has_value());
  // The bad value is kept under its key in a form that unreadable_value recognises, which is what
  // lets a later error name the key.
  EXPECT_TRUE(unreadable_value((*v)["bad"]).has_value());
  EXPECT_EQ((*v)["s"], "again");  // a later duplicate replaces the earlier one
  EXPECT_EQ((*v)["i"].get<std::int64_t>(), -5);
  // 18446744073709551615 is 2^64 - 1, the last integer that still fits; one more would be
  // unreadable as an integer.
  EXPECT_TRUE((*v)["u"].is_number_unsigned());
  EXPECT_EQ((*v)["d"].get<double>(), 2.5e-3);
  EXPECT_EQ((*v)["a"].dump(), "[true,false,null,{}]");
  const auto w = parse_json(R"({"bad":1e400,"s":"\u00e9\ud83d\ude00\n\"\\\/"})");
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ((*w)["s"], "\xc3\xa9\xf0\x9f\x98\x80\n\"\\/");
}

// Making room for unreadable values must not loosen the grammar. Several texts pair such a value
// with a real syntax error: a missing brace, a trailing comma, a bad escape or text after the end.
// The bare 1e400 and the bare lone surrogate are refused as well, although the same values are
// accepted as members of an object.
TEST(UnreadableArguments, TextThatIsNotJsonIsStillRefused) {
  for (const char* broken : {"{\"a\":1e400", "{\"a\":1e400,}", "{\"a\":01}", "{\"a\":\"\\ud800\\x\"}", "{\"a\":\"\t\"}",
                             "{\"a\":1e}", "{\"a\":-}", "{\"a\":tru}", "1e400", "\"\\ud800\"", "{\"a\":1e400} x"}) {
    EXPECT_FALSE(parse_json(broken).has_value()) << broken;
  }
  // Nesting beyond the fast parser's limit is refused, not a stack overflow.
  std::string deep = "{\"a\":1e400,\"b\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // The brackets balance and 1e400 alone would be accepted, so the depth of 100000 is what gets
  // this text refused.
  EXPECT_FALSE(parse_json(deep).has_value());
}

}  // namespace
}  // namespace lumora::bridge
