#pragma once
// Reading a command's JSON arguments. A photo's data URL makes the argument
// text tens of megabytes long; a SIMD parser reads that in milliseconds where
// a character-at-a-time parser takes about half a second.
#include <optional>
#include <string_view>

#include "support/json.hpp"

namespace lumora::bridge {

// The parsed value, or nullopt when the text is not one valid JSON value.
std::optional<Json> parse_json(std::string_view text);

// The same, reading `text` in place: its capacity is grown by the parser's
// padding only when it lacks it, so a large body is not copied first.
std::optional<Json> parse_json_in_place(std::string& text);

// Bytes of spare capacity the parser reads past the end of the text.
std::size_t parse_padding();

}  // namespace lumora::bridge
