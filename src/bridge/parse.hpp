#pragma once
// Reading a command's JSON arguments. A photo's data URL makes the argument
// text tens of megabytes long; a SIMD parser reads that in milliseconds where
// a character-at-a-time parser takes about half a second.
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace lumora::bridge {

// The parsed value, or nullopt when the text is not one valid JSON value.
// An object whose text is JSON in form but holds a value the host cannot
// hold (an integer beyond 64 bits, a number beyond the floating-point range,
// a text with a lone surrogate escape or bytes that are not UTF-8) still
// parses: that value becomes a marker under its key, so that the argument
// reader names the key in its error, as for a value of the wrong kind.
std::optional<Json> parse_json(std::string_view text);

// The same, reading `text` in place: its capacity is grown by the parser's
// padding only when it lacks it, so a large body is not copied first.
std::optional<Json> parse_json_in_place(std::string& text);

// The second reading alone: what parse_json falls back to when the fast
// parser refuses an object. Exposed so that fuzzing can hold it to the fast
// parser's results.
std::optional<Json> parse_record_leniently(std::string_view text);

struct UnreadableValue {
  enum class Kind { BigInteger, NumberOutOfRange, BadText };
  Kind kind;
  // Numbers: the number as written. Texts: what is wrong with the text.
  std::string detail;
};

// The marker's content, or nullopt when `value` is an ordinary JSON value.
std::optional<UnreadableValue> unreadable_value(const Json& value);

// Bytes of spare capacity the parser reads past the end of the text.
std::size_t parse_padding();

}  // namespace lumora::bridge
