#pragma once
// One HTTPS exchange with the vendor service. Each call owns a fresh libcurl
// handle: nothing (connections, cookies, TLS sessions) survives between calls.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "support/settings.hpp"

namespace lumora::online {

struct Header {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string path;    // appended to the base address as written
  std::vector<Header> headers;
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

// Sends `request` to `settings.vendorBaseUrl` + path. Fails with the settings'
// address error, a refused header value, connect_limit_text or
// stall_limit_text when a time limit ends the exchange, or libcurl's
// description of any other transport failure (during the body too, when it
// is read).
Result<HttpResponse> perform(const Settings& settings, const HttpRequest& request,
                             const BodyPolicy& policy = always_read);

// "The vendor service could not be reached within 15 seconds".
std::string connect_limit_text(std::chrono::milliseconds limit);
// "The vendor service stopped answering: nothing arrived for 60 seconds".
std::string stall_limit_text(std::chrono::milliseconds limit);

// Header values travel on one line; a CR, LF or NUL would end or cut it.
Result<void> check_header_value(std::string_view name, std::string_view value);

// "404 Not Found"; a code without a standard phrase gets "<unknown status code>".
std::string status_text(long status);

inline bool is_success(long status) { return status >= 200 && status <= 299; }

// Percent-encoding for one path segment and for one query value. Unreserved
// characters pass unchanged, so identifiers as the service issues them do too.
std::string encode_path_segment(std::string_view value);
std::string encode_query_value(std::string_view value);

// The one header of the session requests.
Header bearer(const std::string& token);

}  // namespace lumora::online
