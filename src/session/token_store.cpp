#include <exception>

#include "platform/unicode.hpp"
#include "session/commands.hpp"

namespace lumora::session {
namespace {

constexpr const char* kService = "lumora-desktop";
constexpr const char* kAccount = "auth-token";
// The Windows credential store holds at most 2560 bytes of UTF-16; the same
// limit applies everywhere so that a token saved on one system fits on all.
constexpr std::size_t kMaxUtf16Units = 1280;

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (const unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a code point
    if ((c & 0xF8) == 0xF0) ++units;  // beyond the BMP: a surrogate pair
  }
  return units;
}

}  // namespace

std::string saved_text(const std::string& token, std::int64_t expiryMs) {
  Json record = Json::object();
  record["expiryMs"] = expiryMs;
  record["token"] = token;
  return record.dump();
}

Result<Json> store_auth_token(const platform::Services& services, const std::string& token, std::int64_t expiryMs) {
  const std::string text = saved_text(token, expiryMs);
  if (utf16_length(text) > kMaxUtf16Units) {
    return fail("The secret is longer than the platform limit of 2560 bytes");
  }
  auto store = services.secret_store();
  auto r = store->write(kService, kAccount, text);
  if (!r) return Error{r.error()};
  return Json(nullptr);
}

Result<Json> get_auth_token(const platform::Services& services) {
  auto store = services.secret_store();
  auto secret = store->read(kService, kAccount);
  if (!secret) return Error{secret.error()};
  if (!secret->has_value()) return Json(nullptr);
  const std::string& text = **secret;
  if (!platform::is_valid_utf8(text)) return fail("The stored data cannot be decoded: it is not valid UTF-8 text");
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    return fail(std::string("The stored session is damaged: ") + e.what());
  }
}

Result<Json> clear_auth_token(const platform::Services& services) {
  auto store = services.secret_store();
  auto r = store->erase(kService, kAccount);
  if (!r) return Error{r.error()};
  return Json(nullptr);
}

}  // namespace lumora::session
