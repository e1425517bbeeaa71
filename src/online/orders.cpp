/*
 * Lists print orders and an order's documents, and reports a document as consumed, each through
 * one session_request with the caller's token. Transport errors pass through unchanged, while
 * failure statuses become texts made here. Where a 2xx body matters it goes to parse_answer, whose
 * error is then the result. Nothing is kept between calls.
 */
#include "online/answer.hpp"
#include "online/commands.hpp"
#include "online/session.hpp"

namespace lumora::online {
namespace {

constexpr const char* kSessionExpired = "Session expired. Please log in again.";
constexpr const char* kOrderNotFound = "Order not found.";

}  // namespace

Result<Json> list_orders(const platform::Services& services, const std::string& token) {
  auto response = session_request(services, "GET", "/print-orders/orders", token);
  if (!response) return fail(response.error());
  if (response->status == 401) return fail(kSessionExpired);
  if (is_success(response->status)) return parse_answer(response->body);
  return fail("Failed to load orders (status " + status_text(response->status) + ")");
}

Result<Json> list_documents(const platform::Services& services, const std::string& token, const std::string& orderId,
                            const std::string& printCode) {
  // The id is encoded as a path segment and the code as a query value, so an order id "a/b"
  // travels as "a%2Fb" and cannot add a path step.
  auto response = session_request(services, "GET",
                                  order_path(orderId) + "/documents?printCode=" + encode_query_value(printCode), token);
  if (!response) return fail(response.error());
  if (response->status == 404) return fail(kOrderNotFound);
  if (response->status == 401) return fail(kSessionExpired);
  if (is_success(response->status)) return parse_answer(response->body);
  return fail("Failed to load documents (status " + status_text(response->status) + ")");
}

Result<Json> mark_consumed(const platform::Services& services, const std::string& token, const std::string& orderId,
                           const std::string& documentId, const std::string& printCode) {
  // The status alone decides the result, so the body is ignored for success and failure alike. A
  // 401 or 404 has no text of its own here and ends in the general message.
  auto response = session_request(
      services, "POST", document_path(orderId, documentId) + "/consumed?printCode=" + encode_query_value(printCode),
      token, [](long) { return BodyUse::Ignore; });
  if (!response) return fail(response.error());
  if (is_success(response->status)) return Json(nullptr);
  return fail("Failed to mark consumed (status " + status_text(response->status) + ")");
}

}  // namespace lumora::online
