/*
 * Declares the calls made to the online service. Each takes the platform services first and
 * returns either a JSON value or an error, so callers must check the result before using it.
 */
#pragma once
#include <string>

#include "platform/services.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace lumora::online {

// Token, orderId, documentId and printCode go into the request that fetches the document; the
// remaining fields decide how it is printed.
struct DocumentPrintRequest {
  std::string token;
  std::string orderId;
  std::string documentId;
  // Becomes the temporary file's extension in lower case, which also decides between image and
  // document printing; blank counts as "bin".
  std::string documentType;
  std::string printCode;
  std::string printer;
  std::string colorMode;
  double paperWidthIn = 0;
  double paperLengthIn = 0;
};

Result<Json> send_otp(const platform::Services& services, const std::string& vendorId);
Result<Json> verify_otp(const platform::Services& services, const std::string& vendorId, const std::string& requestId,
                        const std::string& otp);
Result<Json> list_orders(const platform::Services& services, const std::string& token);
Result<Json> list_documents(const platform::Services& services, const std::string& token, const std::string& orderId,
                            const std::string& printCode);
Result<Json> mark_consumed(const platform::Services& services, const std::string& token, const std::string& orderId,
                           const std::string& documentId, const std::string& printCode);
Result<Json> print_document(const platform::Services& services, const DocumentPrintRequest& request);
Result<Json> fetch_qr_code(const platform::Services& services, const std::string& token);

}  // namespace lumora::online
