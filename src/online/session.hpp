#pragma once
// The session requests: one Authorization header, no body.
#include <string>

#include "online/http.hpp"
#include "platform/services.hpp"

namespace lumora::online {

inline std::string order_path(const std::string& orderId) {
  return "/print-orders/orders/" + encode_path_segment(orderId);
}

inline std::string document_path(const std::string& orderId, const std::string& documentId) {
  return order_path(orderId) + "/documents/" + encode_path_segment(documentId);
}

inline Result<HttpResponse> session_request(const platform::Services& services, std::string method, std::string path,
                                            const std::string& token, const BodyPolicy& policy = always_read) {
  return perform(services.settings, HttpRequest{std::move(method), std::move(path), {bearer(token)}, std::nullopt},
                 policy);
}

// Failure statuses of these requests end in a fixed text; their bodies are never shown.
inline BodyUse read_only_success(long status) { return is_success(status) ? BodyUse::Read : BodyUse::Ignore; }

}  // namespace lumora::online
