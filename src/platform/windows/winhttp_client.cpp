// The HTTP client on Windows: the system's WinHTTP with its TLS (Schannel)
// and its certificate store, so a shop's proxy settings and trusted
// authorities apply as they do for every other program. Chosen over libcurl
// with Schannel because the system already has it: nothing to build, ship or
// keep patched.
//
// The settings' caFile adds authorities for the vendor service (a private
// vendor's own): the server's chain is then also accepted when it ends in one
// of the file's certificates. That check runs when WinHTTP announces it is
// about to send the request, after the TLS handshake and before any header
// (the bearer token) leaves the machine; a chain that fails it closes the
// request unsent.
#include <windows.h>
// wincrypt.h and winhttp.h build on the types windows.h declares.
#include <wincrypt.h>
#include <winhttp.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/files.hpp"
#include "platform/http_client.hpp"
#include "platform/windows/text.hpp"

namespace lumora::platform {
namespace {

struct InternetHandle {
  HINTERNET h = nullptr;
  ~InternetHandle() {
    if (h) WinHttpCloseHandle(h);
  }
};

struct StoreCloser {
  void operator()(void* s) const { CertCloseStore(static_cast<HCERTSTORE>(s), 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;

// WinHTTP's own texts live in winhttp.dll's message table.
std::string winhttp_error_text(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = 0;
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                       GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  }
  if (n == 0) {
    if (text) LocalFree(text);
    text = nullptr;
    if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
      // Some systems (Wine among them) ship no message table for WinHTTP.
      return "The HTTP request failed (WinHTTP error " + std::to_string(code) + ")";
    }
    return os_error_text(static_cast<int>(code));
  }
  std::wstring message(text, n);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  return windows::narrow(message) + " (WinHTTP error " + std::to_string(code) + ")";
}

Error last_error() { return fail(winhttp_error_text(GetLastError())); }

Error read_error(const HttpOptions& options) {
  if (GetLastError() == ERROR_WINHTTP_TIMEOUT) return fail(stall_limit_text(options.stallLimit));
  return last_error();
}

// Every certificate of a PEM file, in a store of its own.
Result<Store> load_authorities(const std::string& file) {
  auto text = read_file(file);
  if (!text) return fail("Cannot read the certificate file " + file + ": " + text.error());
  Store store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
  if (!store)
    return fail("Cannot read the certificate file " + file + ": " + os_error_text(static_cast<int>(GetLastError())));
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----", kEnd = "-----END CERTIFICATE-----";
  std::size_t count = 0;
  for (std::size_t at = text->find(kBegin); at != std::string::npos; at = text->find(kBegin, at)) {
    const std::size_t end = text->find(kEnd, at);
    if (end == std::string::npos) break;
    const std::string block = text->substr(at, end + kEnd.size() - at);
    at = end + kEnd.size();
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &size, nullptr, nullptr)) {
      continue;
    }
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                              &size, nullptr, nullptr)) {
      continue;
    }
    if (CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(), size,
                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
      ++count;
    }
  }
  if (count == 0) return fail("The certificate file " + file + " holds no usable certificate");
  return store;
}

bool in_store(HCERTSTORE store, PCCERT_CONTEXT cert) {
  PCCERT_CONTEXT found = nullptr;
  while ((found = CertEnumCertificatesInStore(store, found)) != nullptr) {
    if (found->cbCertEncoded == cert->cbCertEncoded &&
        std::memcmp(found->pbCertEncoded, cert->pbCertEncoded, cert->cbCertEncoded) == 0) {
      CertFreeCertificateContext(found);
      return true;
    }
  }
  return false;
}

struct Exchange {
  HCERTSTORE authorities = nullptr;
  std::optional<std::string> refused;  // why the server's certificate was not accepted
};

// The server's chain, built with the file's authorities at hand, must end in
// one the system trusts or in one of the file's; WinHTTP still checks the
// host name and the dates itself.
std::optional<std::string> check_server(HINTERNET request, HCERTSTORE authorities) {
  PCCERT_CONTEXT server = nullptr;
  DWORD size = sizeof server;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) || !server) {
    return "The server's certificate could not be read";
  }
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  const BOOL built = CertGetCertificateChain(nullptr, server, nullptr, authorities, &para, 0, nullptr, &chain);
  CertFreeCertificateContext(server);
  if (!built || !chain) return "The server's certificate chain could not be built";
  std::optional<std::string> verdict;
  const DWORD errors = chain->TrustStatus.dwErrorStatus;
  const DWORD untrusted_root = CERT_TRUST_IS_UNTRUSTED_ROOT;
  if (errors != CERT_TRUST_NO_ERROR) {
    const CERT_SIMPLE_CHAIN* simple = chain->cChain > 0 ? chain->rgpChain[0] : nullptr;
    const bool ours =
        simple && simple->cElement > 0 && in_store(authorities, simple->rgpElement[simple->cElement - 1]->pCertContext);
    if (!ours ||
        (errors & ~(untrusted_root | CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION)) != 0) {
      verdict = "The server's certificate is not issued by a trusted authority (chain status 0x" + [&] {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(errors));
        return std::string(hex);
      }() + ")";
    }
  }
  CertFreeCertificateChain(chain);
  return verdict;
}

void CALLBACK on_status(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || context == 0) return;
  auto& x = *reinterpret_cast<Exchange*>(context);
  x.refused = check_server(request, x.authorities);
  // Closing the handle here stops the request before its first byte is sent.
  if (x.refused) WinHttpCloseHandle(request);
}

std::optional<std::string> query_text(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  // WinHTTP hands header bytes over widened one by one; narrow them back the
  // same way so that a byte outside visible ASCII stays recognisable as such.
  std::string bytes;
  for (const wchar_t c : value) bytes += c <= 0xFF ? static_cast<char>(c) : '\x80';
  while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\t')) bytes.erase(0, 1);
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\t')) bytes.pop_back();
  return bytes;
}

}  // namespace

Result<HttpResponse> http_exchange(const std::string& origin, const HttpRequest& request, const HttpOptions& options,
                                   const BodyPolicy& policy) {
  Store authorities;
  if (!options.caFile.empty()) {
    auto loaded = load_authorities(options.caFile);
    if (!loaded) return fail(loaded.error());
    authorities = std::move(*loaded);
  }

  const std::wstring url = windows::widen(origin + request.path);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return last_error();
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  InternetHandle session{WinHttpOpen(L"lumora-desktop", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0)};
  if (!session.h) return last_error();
  // WinHTTP's receive limit is per read, which is the stall limit: a download
  // that keeps moving is never cut. Sending the request counts as reaching
  // the service (name, connection, TLS handshake, then the request itself).
  const int connect_ms = static_cast<int>(options.connectLimit.count());
  const int stall_ms = static_cast<int>(options.stallLimit.count());
  WinHttpSetTimeouts(session.h, connect_ms, connect_ms, stall_ms, stall_ms);
  InternetHandle connection{WinHttpConnect(session.h, host.c_str(), parts.nPort, 0)};
  if (!connection.h) return last_error();
  // The path is already percent-encoded as each part requires: send it as it is.
  InternetHandle req{
      WinHttpOpenRequest(connection.h, windows::widen(request.method).c_str(), target.c_str(), nullptr,
                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                         WINHTTP_FLAG_SECURE | WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY)};
  if (!req.h) return last_error();
  // Like the other platform's client: no redirects followed, no cookies kept,
  // no credentials offered on our behalf.
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
  WinHttpSetOption(req.h, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);

  Exchange x;
  if (authorities) {
    x.authorities = authorities.get();
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;  // judged by check_server instead
    if (!WinHttpSetOption(req.h, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags)) return last_error();
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&x);
    WinHttpSetOption(req.h, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    if (WinHttpSetStatusCallback(req.h, on_status, WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0) ==
        WINHTTP_INVALID_STATUS_CALLBACK) {
      return last_error();
    }
  }

  std::wstring headers;
  for (const auto& h : request.headers) headers += windows::widen(h.name + ": " + h.value) + L"\r\n";
  if (!headers.empty() && !WinHttpAddRequestHeaders(req.h, headers.c_str(), static_cast<DWORD>(headers.size()),
                                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
    return last_error();
  }

  const std::string body = request.body.value_or(std::string());
  const BOOL sent = WinHttpSendRequest(req.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                       body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
                                       static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0);
  if (x.refused) {
    req.h = nullptr;  // closed by the callback
    return fail(*x.refused);
  }
  if (!sent) {
    if (GetLastError() == ERROR_WINHTTP_TIMEOUT) return fail(connect_limit_text(options.connectLimit));
    return last_error();
  }
  if (!WinHttpReceiveResponse(req.h, nullptr)) return read_error(options);

  HttpResponse response;
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return last_error();
  }
  response.status = static_cast<long>(status);
  response.contentType = query_text(req.h, WINHTTP_QUERY_CONTENT_TYPE);
  if (policy(response.status) == BodyUse::Ignore) return response;

  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(req.h, &available)) return read_error(options);
    if (available == 0) break;
    const std::size_t at = response.body.size();
    response.body.resize(at + available);
    DWORD got = 0;
    if (!WinHttpReadData(req.h, response.body.data() + at, available, &got)) return read_error(options);
    response.body.resize(at + got);
    if (got == 0) break;
  }
  return response;
}

}  // namespace lumora::platform
