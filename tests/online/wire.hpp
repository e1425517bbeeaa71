#pragma once
// Reading a raw HTTP/1.1 request as the test servers received it.
#include <sstream>
#include <string>
#include <vector>

namespace lumora::online::testing::wire {

inline std::string request_line(const std::string& raw) { return raw.substr(0, raw.find("\r\n")); }

inline std::string body_of(const std::string& raw) {
  const auto end = raw.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

// Header lines in the order sent, without those the HTTP client adds by itself
// (Host, Accept, Content-Length).
inline std::vector<std::string> own_header_lines(const std::string& raw) {
  std::vector<std::string> out;
  const auto head = raw.substr(0, raw.find("\r\n\r\n"));
  std::size_t at = head.find("\r\n");
  while (at != std::string::npos) {
    const auto next = head.find("\r\n", at + 2);
    std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    at = next;
    if (line.rfind("Host:", 0) == 0 || line.rfind("Accept:", 0) == 0 || line.rfind("Content-Length:", 0) == 0) continue;
    out.push_back(line);
  }
  return out;
}

}  // namespace lumora::online::testing::wire
