#pragma once
// One HTTPS exchange with the vendor service, through the platform's client:
// nothing (connections, cookies, TLS sessions) survives between calls.
#include <string>
#include <string_view>

#include "platform/http_client.hpp"
#include "support/result.hpp"
#include "support/settings.hpp"

namespace lumora::online {

using Header = platform::HttpHeader;
using platform::always_read;
using platform::BodyPolicy;
using platform::BodyUse;
using platform::connect_limit_text;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::stall_limit_text;

// Sends `request` to `settings.vendorBaseUrl` + path. Fails with the settings'
// address error, a refused header value, connect_limit_text or
// stall_limit_text when a time limit ends the exchange, or the HTTP client's
// description of any other transport failure (during the body too, when it
// is read).
Result<HttpResponse> perform(const Settings& settings, const HttpRequest& request,
                             const BodyPolicy& policy = always_read);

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
