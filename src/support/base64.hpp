#pragma once
// Standard Base64 (RFC 4648 alphabet with + and /, "=" padding, no line breaks).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace lumora {

// Appends the Base64 text of `bytes` to `out`.
void base64_append(std::string& out, std::span<const std::uint8_t> bytes);
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Strict decoding: padding required, leftover bits zero, no white space.
// The error text names the fault and where it is.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace lumora
