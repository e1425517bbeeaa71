#pragma once
// One answer on the private scheme, before it is handed to the web engine.
// Every response the shell sends is built as one of these; app.cpp turns it
// into the engine's response in one place.
#include <string>
#include <utility>
#include <vector>

namespace lumora::shell {

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  // Sent besides Content-Type and "Cache-Control: no-store".
  std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace lumora::shell
