/*
 * Sends the two OTP requests, both as POSTs built by sign_in, which carry vendor and device
 * headers and no bearer token. The service's own JSON answer is handed back where possible. An ok
 * Result therefore does not prove success: callers must look into the returned value.
 */
#include "online/answer.hpp"
#include "online/commands.hpp"
#include "online/http.hpp"
#include "platform/system.hpp"

namespace lumora::online {
namespace {

std::string device_id() { return std::string("NATIVE_DESK_") + platform::platform_name(); }

Result<Json> sign_in(const platform::Services& services, std::string path, const std::string& vendorId,
                     std::optional<std::string> body) {
  HttpRequest request{"POST",
                      std::move(path),
                      {{"LUM-VENDOR-ID", vendorId}, {"LUM-DEVICE", device_id()}, {"Content-Type", "application/json"}},
                      std::move(body)};
  auto response = perform(services.settings, request);
  if (!response) return fail(response.error());

  // An unreadable answer still lets a 2xx through: the page then reports the
  // missing fields in its own words.
  auto parsed = parse_answer(response->body);
  Json value = parsed.ok() ? std::move(parsed.value()) : Json::object();
  // A 400 with {"message": "..."} is returned as a value, so the service's wording reaches the
  // caller. A 400 with an unreadable body became {} above, has no "message" and falls to the
  // status text.
  if (is_success(response->status) || (value.is_object() && value.contains("message"))) return value;
  return fail("Request failed with status " + status_text(response->status));
}

}  // namespace

Result<Json> send_otp(const platform::Services& services, const std::string& vendorId) {
  return sign_in(services, "/api/v1/otp/send", vendorId, std::nullopt);
}

Result<Json> verify_otp(const platform::Services& services, const std::string& vendorId, const std::string& requestId,
                        const std::string& otp) {
  Json body = Json::object();
  body["otp"] = otp;
  body["requestId"] = requestId;
  // With `replace`, invalid UTF-8 in the input is sent as U+FFFD; the default handler would throw
  // out of dump.
  return sign_in(services, "/api/v1/otp/verify", vendorId, body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace lumora::online
