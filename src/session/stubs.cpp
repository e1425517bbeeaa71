/*
 * Answers each of the three token commands with a failed result naming that command, without
 * reading its arguments or reaching the credential store.
 */
#include "session/commands.hpp"
namespace lumora::session {
Result<Json> store_auth_token(const platform::Services&, const std::string&, std::int64_t) { return fail("store_auth_token is not available yet"); }
Result<Json> get_auth_token(const platform::Services&) { return fail("get_auth_token is not available yet"); }
Result<Json> clear_auth_token(const platform::Services&) { return fail("clear_auth_token is not available yet"); }
}  // namespace lumora::session
