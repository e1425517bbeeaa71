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

}  // namespace lumora::bridge
