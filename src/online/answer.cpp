/*
 * Turns a response body into a JSON value. Bracket depth is measured on the raw text first, so an
 * answer that is too deep never reaches the parser, and parser exceptions become error results.
 */
#include "online/answer.hpp"

#include "platform/unicode.hpp"

namespace lumora::online {
namespace {

bool nested_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 512, the 513th open bracket returns true.
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<Json> parse_answer(std::string_view body) {
  if (nested_deeper_than(body, kMaxAnswerDepth)) {
    return fail("The answer is nested more than " + std::to_string(kMaxAnswerDepth) + " levels deep");
  }
  try {
    return Json::parse(platform::utf8_lossy(body));
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace lumora::online
