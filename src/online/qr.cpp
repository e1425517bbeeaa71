/*
 * Fetches the QR code picture and returns it as a data URL in a JSON string. The body is read for
 * a 2xx status only, since a failure is reported by its status. The picture bytes are encoded as
 * received, and their label comes from the Content-Type header, not from the bytes.
 */
#include "online/qr.hpp"

#include <cstdint>
#include <span>

#include "online/commands.hpp"
#include "online/session.hpp"
#include "support/base64.hpp"

namespace lumora::online {

std::string qr_media_type(const std::optional<std::string>& contentType) {
  if (!contentType) return "image/png";
  for (const char ch : *contentType) {
    const auto c = static_cast<unsigned char>(ch);
    // One refused byte anywhere rejects the whole header, even when it stands after the ';'.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return "image/png";
  }
  std::string_view type(*contentType);
  // Without a ';' find gives npos and substr keeps the whole value; "image/png ; q=1" becomes
  // "image/png " and is trimmed below.
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  return std::string(type);
}

Result<Json> fetch_qr_code(const platform::Services& services, const std::string& token) {
  auto response = session_request(services, "GET", "/print-orders/orders/qrcode", token, read_only_success);
  if (!response) return fail(response.error());
  if (!is_success(response->status)) {
    return fail("Failed to fetch QR code (status " + status_text(response->status) + ")");
  }
  std::string url = "data:" + qr_media_type(response->contentType) + ";base64,";
  const auto& body = response->body;
  base64_append(url, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
  return Json(std::move(url));
}

}  // namespace lumora::online
