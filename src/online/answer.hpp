#pragma once
// Reading the service's JSON answers.
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/result.hpp"

namespace lumora::online {

// Deeper answers are refused: parsing copes, but writing the value out again
// for the page recurses once per level and would exhaust the thread's stack.
inline constexpr int kMaxAnswerDepth = 512;

// The body decoded as UTF-8 (invalid bytes become U+FFFD) and parsed as one
// complete JSON value; the error is the parser's description.
Result<Json> parse_answer(std::string_view body);

}  // namespace lumora::online
