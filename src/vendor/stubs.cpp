/*
 * Answers the vendor commands with a fixed error that names the command, without looking at the
 * services or arguments passed in.
 */
#include "vendor/commands.hpp"
namespace lumora::vendor {
namespace { Error na(const char* n) { return fail(std::string(n) + " is not available yet"); } }
// The Error from na becomes a failed Result<Json> through Result's implicit constructor, so
// callers handle it like other failures; the text here is "send_otp is not available yet".
Result<Json> send_otp(const platform::Services&, const std::string&) { return na("send_otp"); }
Result<Json> verify_otp(const platform::Services&, const std::string&, const std::string&, const std::string&) { return na("verify_otp"); }
Result<Json> list_orders(const platform::Services&, const std::string&) { return na("list_orders"); }
Result<Json> list_documents(const platform::Services&, const std::string&, const std::string&, const std::string&) { return na("list_documents"); }
Result<Json> mark_consumed(const platform::Services&, const std::string&, const std::string&, const std::string&, const std::string&) { return na("mark_consumed"); }
Result<Json> print_document(const platform::Services&, const DocumentPrintRequest&) { return na("print_document"); }
Result<Json> fetch_qr_code(const platform::Services&, const std::string&) { return na("fetch_qr_code"); }
}  // namespace lumora::vendor
