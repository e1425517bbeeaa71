// Hand-written because this is the hot path of every thumbnail and of every
// print: the Base64 codecs packaged for Debian either wrap lines, accept white
// space and stray padding, or stop at the first fault without saying where.
// Encoding goes through a table of all 4096 symbol pairs, so three input bytes
// cost two loads and two stores; decoding checks every group strictly.
#include "support/base64.hpp"

#include <array>
#include <cstring>

#include "support/big_buffer.hpp"

namespace lumora {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

// Two output symbols for each 12-bit value, stored as they lie in memory.
const std::array<std::array<char, 2>, 4096>& pair_table() {
  static const auto table = [] {
    std::array<std::array<char, 2>, 4096> t{};
    for (unsigned v = 0; v < 4096; ++v) t[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
    return t;
  }();
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = [] {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<std::uint8_t>(kAlphabet[i])] = i;
  return t;
}();

std::string describe_byte(unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string d = "0x";
  d += kHex[c >> 4];
  d += kHex[c & 15];
  if (c == ' ')
    d += " (a space)";
  else if (c == '\n' || c == '\r')
    d += " (a line break)";
  else if (c == '\t')
    d += " (a tab)";
  else if (c > 32 && c < 127)
    d += std::string(" ('") + static_cast<char>(c) + "')";
  return d;
}

Error invalid_symbol(std::string_view text, std::size_t at) {
  return fail("Invalid Base64 symbol " + describe_byte(static_cast<unsigned char>(text[at])) + " at offset " +
              std::to_string(at));
}

}  // namespace

void base64_append(std::string& out, std::span<const std::uint8_t> bytes) {
  const auto& pairs = pair_table();
  const std::size_t start = out.size();
  const std::size_t total = start + (bytes.size() + 2) / 3 * 4;
  if (out.capacity() < total) {
    std::string grown;
    resize_fresh(grown, total);
    std::memcpy(grown.data(), out.data(), start);
    out.swap(grown);
  } else {
    out.resize(total);
  }
  char* o = out.data() + start;
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const whole_end = p + bytes.size() / 3 * 3;
  // Six bytes (read as eight) become eight symbols: four pairs, one store.
  while (whole_end - p >= 8) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    char quad[8];
    std::memcpy(quad, pairs[(v >> 52) & 0xFFF].data(), 2);
    std::memcpy(quad + 2, pairs[(v >> 40) & 0xFFF].data(), 2);
    std::memcpy(quad + 4, pairs[(v >> 28) & 0xFFF].data(), 2);
    std::memcpy(quad + 6, pairs[(v >> 16) & 0xFFF].data(), 2);
    std::memcpy(o, quad, 8);
    p += 6;
    o += 8;
  }
  for (; p != whole_end; p += 3, o += 4) {
    const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    std::memcpy(o, pairs[v >> 12].data(), 2);
    std::memcpy(o + 2, pairs[v & 0xFFF].data(), 2);
  }
  if (const std::size_t rest = bytes.size() % 3; rest) {
    const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (rest == 2 ? std::uint32_t{p[1]} << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
  }
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  base64_append(out, bytes);
  return out;
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  const std::size_t n = text.size();
  // Locate the padding first so that every other fault can be reported in
  // the order it appears.
  std::size_t pad = 0;
  while (pad < n && pad < 2 && text[n - 1 - pad] == '=') ++pad;
  const std::size_t body = n - pad;

  std::vector<std::uint8_t> out;
  resize_fresh(out, body / 4 * 3 + 3);
  std::uint8_t* o = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());

  std::size_t i = 0;
  for (; i + 4 <= body; i += 4, o += 3) {
    const std::uint8_t a = kDecode[s[i]], b = kDecode[s[i + 1]], c = kDecode[s[i + 2]], d = kDecode[s[i + 3]];
    if ((a | b | c | d) & 0xC0) {  // an invalid symbol is 0xFF
      for (std::size_t k = i; k < i + 4; ++k) {
        if (kDecode[s[k]] == kInvalid) {
          if (s[k] == '=')
            return fail("Invalid Base64 padding: \"=\" at offset " + std::to_string(k) +
                        " stands before the end of the text");
          return invalid_symbol(text, k);
        }
      }
    }
    const std::uint32_t v = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    o[1] = static_cast<std::uint8_t>(v >> 8);
    o[2] = static_cast<std::uint8_t>(v);
  }

  // The last, partial group: `left` symbols before the padding.
  const std::size_t left = body - i;
  for (std::size_t k = i; k < body; ++k) {
    if (kDecode[s[k]] == kInvalid) {
      if (s[k] == '=')
        return fail("Invalid Base64 padding: \"=\" at offset " + std::to_string(k) +
                    " stands before the end of the text");
      return invalid_symbol(text, k);
    }
  }
  if (n % 4 == 1 || left == 1) {
    return fail("Invalid Base64 length: " + std::to_string(n) +
                " characters cannot be completed to four-character groups");
  }
  if (left == 0 && pad > 0) {
    return fail("Invalid Base64 padding: \"=\" at offset " + std::to_string(body) + " has no symbols to complete");
  }
  if (left + pad != 0 && left + pad != 4) {
    return fail("Invalid Base64 padding: the last group of " + std::to_string(left) + " symbols needs " +
                std::to_string(4 - left) + " \"=\" but has " + std::to_string(pad));
  }
  if (left == 2) {
    const std::uint8_t a = kDecode[s[i]], b = kDecode[s[i + 1]];
    if (b & 0x0F) {
      return fail("Invalid Base64 last symbol " + describe_byte(s[i + 1]) + " at offset " + std::to_string(i + 1) +
                  ": its unused low bits are not zero");
    }
    *o++ = static_cast<std::uint8_t>((a << 2) | (b >> 4));
  } else if (left == 3) {
    const std::uint8_t a = kDecode[s[i]], b = kDecode[s[i + 1]], c = kDecode[s[i + 2]];
    if (c & 0x03) {
      return fail("Invalid Base64 last symbol " + describe_byte(s[i + 2]) + " at offset " + std::to_string(i + 2) +
                  ": its unused low bits are not zero");
    }
    *o++ = static_cast<std::uint8_t>((a << 2) | (b >> 4));
    *o++ = static_cast<std::uint8_t>((b << 4) | (c >> 2));
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace lumora
