/*
 * Screens a request before it is sent: a recorded address error or a refused header value ends the
 * call here, and what passes goes to the platform client with the settings' CA file and time
 * limits.
 */
#include "online/http.hpp"

namespace lumora::online {

Result<void> check_header_value(std::string_view name, std::string_view value) {
  // The explicit length 3 keeps the NUL in the searched set; a view built from the bare literal
  // would end before it.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return fail("The value of the " + std::string(name) +
                " header contains a line break or NUL character and cannot be sent");
  }
  return {};
}

Header bearer(const std::string& token) { return {"Authorization", "Bearer " + token}; }

Result<HttpResponse> perform(const Settings& settings, const HttpRequest& request, const BodyPolicy& policy) {
  if (settings.vendorBaseUrlError) return fail(*settings.vendorBaseUrlError);
  for (const auto& h : request.headers) {
    if (auto ok = check_header_value(h.name, h.value); !ok) return fail(ok.error());
  }
  const platform::HttpOptions options{settings.caFile, settings.vendorConnectLimit, settings.vendorStallLimit};
  return platform::http_exchange(settings.vendorBaseUrl, request, options, policy);
}

}  // namespace lumora::online
