#pragma once
#include <cstdint>
#include <string>

#include "platform/services.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace lumora::session {

Result<Json> store_auth_token(const platform::Services& services, const std::string& token, std::int64_t expiryMs);
Result<Json> get_auth_token(const platform::Services& services);
Result<Json> clear_auth_token(const platform::Services& services);

// The text kept in the credential store: compact JSON, "expiryMs" first.
std::string saved_text(const std::string& token, std::int64_t expiryMs);

}  // namespace lumora::session
