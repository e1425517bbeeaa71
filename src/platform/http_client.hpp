#pragma once
// One HTTPS exchange with a fresh client of the system's kind (libcurl on
// Linux, WinHTTP on Windows): nothing (connections, cookies, TLS sessions)
// survives between calls.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace lumora::platform {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string path;    // appended to the base address as written
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
};

struct HttpResponse {
  long status = 0;
  // The first Content-Type header's value as received, bytes untouched.
  std::optional<std::string> contentType;
  std::string body;
};

// Decides, once the status line and headers are in, whether the body is read.
// A body that is not read is never waited for, so a broken body cannot fail
// a command that does not need it.
enum class BodyUse { Read, Ignore };
using BodyPolicy = std::function<BodyUse(long status)>;

inline BodyUse always_read(long) { return BodyUse::Read; }

struct HttpOptions {
  // PEM authorities trusted besides the system's; empty for none.
  std::string caFile;
  // Time to reach the service (connection and TLS handshake).
  std::chrono::milliseconds connectLimit{15'000};
  // Time without a byte sent or received once connected. There is no limit
  // on the whole exchange: a large download may take long as long as it moves.
  std::chrono::milliseconds stallLimit{60'000};
};

// Sends `request` to `origin` + path with the server's certificate checked
// against the system's authorities and those of `options.caFile`. Header
// values must already be free of line breaks. Fails with connect_limit_text
// or stall_limit_text when a time limit ends the exchange, else with the
// client's own description of a transport failure (during the body too, when
// it is read).
Result<HttpResponse> http_exchange(const std::string& origin, const HttpRequest& request, const HttpOptions& options,
                                   const BodyPolicy& policy);

// "The vendor service could not be reached within 15 seconds".
std::string connect_limit_text(std::chrono::milliseconds limit);
// "The vendor service stopped answering: nothing arrived for 60 seconds".
std::string stall_limit_text(std::chrono::milliseconds limit);

}  // namespace lumora::platform
