#include <string>

#include "online/http.hpp"

namespace lumora::online {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string encode(std::string_view value, std::string_view alsoKept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c) || alsoKept.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string encode_path_segment(std::string_view value) {
  // "." and ".." would be read as steps up the path, not as an identifier.
  if (value == "." || value == "..") return value == "." ? "%2E" : "%2E%2E";
  return encode(value, "!$&'()*+,;=:@");
}

std::string encode_query_value(std::string_view value) {
  // '&', '=', '+' and '#' would end or change the value inside a query.
  return encode(value, "!$'()*,;:@/?");
}

}  // namespace lumora::online
