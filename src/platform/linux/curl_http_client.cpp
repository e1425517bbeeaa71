// The HTTP client on Linux: libcurl with OpenSSL.
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

#include "platform/http_client.hpp"
#include "platform/linux/dynamic_library.hpp"

namespace lumora::platform {
namespace {

// libcurl, and the OpenSSL it uses, are opened when the first request needs
// them (see dynamic_library.hpp); these stand in for their functions here.
// clang-format off
#define LUMORA_CURL_FUNCTIONS(X) \
  X(curl_easy_cleanup) X(curl_easy_getinfo) X(curl_easy_init) X(curl_easy_perform) X(curl_easy_setopt) \
  X(curl_easy_strerror) X(curl_global_init) X(curl_slist_append) X(curl_slist_free_all)
#define LUMORA_CRYPTO_FUNCTIONS(X) \
  X(BIO_free) X(BIO_new_file) X(ERR_clear_error) X(ERR_error_string_n) X(ERR_get_error) X(PEM_read_bio_X509) \
  X(X509_STORE_add_cert) X(X509_free)
#define LUMORA_SSL_FUNCTIONS(X) \
  X(SSL_CTX_get_cert_store)
// clang-format on
#define LUMORA_LAZY(name) LazyFunction<decltype(&::name)> name{#name};  // NOLINT(bugprone-macro-parentheses)
LUMORA_CURL_FUNCTIONS(LUMORA_LAZY)
LUMORA_CRYPTO_FUNCTIONS(LUMORA_LAZY)
LUMORA_SSL_FUNCTIONS(LUMORA_LAZY)
#undef LUMORA_LAZY

// Binds them all and initialises libcurl, once.
Result<void> load_libcurl() {
  static const Result<void> loaded = [] {
    // libcurl first: the OpenSSL it was built with is then the one found.
    static const DynamicLibrary curl({"libcurl.so.4"});
    static const DynamicLibrary crypto({"libcrypto.so.3"});
    static const DynamicLibrary ssl({"libssl.so.3"});
#define LUMORA_NAME(name) , name
    Result<void> bound = bind_all(curl, "The HTTP library (libcurl.so.4)" LUMORA_CURL_FUNCTIONS(LUMORA_NAME));
    if (bound) bound = bind_all(crypto, "The TLS library (libcrypto.so.3)" LUMORA_CRYPTO_FUNCTIONS(LUMORA_NAME));
    if (bound) bound = bind_all(ssl, "The TLS library (libssl.so.3)" LUMORA_SSL_FUNCTIONS(LUMORA_NAME));
#undef LUMORA_NAME
    if (!bound) return Result<void>(fail("The vendor service cannot be reached: " + bound.error()));
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return Result<void>(fail("The HTTP client could not start"));
    return Result<void>();
  }();
  return loaded;
}

struct CurlCleanup {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct X509Free {
  void operator()(X509* c) const { X509_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using CurlPtr = std::unique_ptr<CURL, CurlCleanup>;
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

std::string openssl_error() {
  const unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "no certificate found";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

// The settings' caFile adds authorities to the system's store; CURLOPT_CAINFO
// alone would replace that store and stop the real service from verifying.
Result<std::vector<X509Ptr>> load_extra_cas(const std::string& file) {
  std::unique_ptr<BIO, BioFree> in(BIO_new_file(file.c_str(), "r"));
  if (!in) return fail("Cannot read the certificate file " + file + ": " + openssl_error());
  std::vector<X509Ptr> certs;
  while (X509* c = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) certs.emplace_back(c);
  if (certs.empty()) return fail("The certificate file " + file + " holds no usable certificate: " + openssl_error());
  ERR_clear_error();  // the end of the file reads as an error
  return certs;
}

using Clock = std::chrono::steady_clock;

struct Exchange {
  CURL* curl = nullptr;
  std::chrono::milliseconds stallLimit{0};
  Clock::time_point lastByte = Clock::now();
  curl_off_t lastUploaded = 0;
  bool stalled = false;
  const BodyPolicy* policy = nullptr;
  const std::vector<X509Ptr>* extraCas = nullptr;
  HttpResponse response;
  bool decided = false;     // the final status has been seen
  bool ignoreBody = false;  // we stopped the transfer on purpose
};

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const size_t n = size * count;
  x.lastByte = Clock::now();
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (x.decided) return n;  // trailers
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response block (after 1xx answers): forget the previous headers.
    x.response.contentType.reset();
    return n;
  }
  if (line.empty()) {
    long code = 0;
    curl_easy_getinfo(x.curl, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200) return n;  // interim answer; the real one follows
    x.decided = true;
    x.response.status = code;
    if ((*x.policy)(code) == BodyUse::Ignore) {
      x.ignoreBody = true;
      return 0;  // ends the transfer before any body byte is read
    }
    return n;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && !x.response.contentType && iequals(line.substr(0, colon), "Content-Type")) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    x.response.contentType = std::string(value);
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  x.lastByte = Clock::now();
  x.response.body.append(data, size * count);
  return size * count;
}

// libcurl calls this at least once a second, bytes moving or not. The stall
// clock runs from the moment the connection stands (its own limit covers the
// way there) and restarts with every byte sent or received; libcurl's own
// low-speed limit averages over its window instead, which would also cut a
// slow but living trickle.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto& x = *static_cast<Exchange*>(user);
  const auto now = Clock::now();
  curl_off_t connected = 0;
  curl_easy_getinfo(x.curl, CURLINFO_APPCONNECT_TIME_T, &connected);
  if (connected == 0 || uploaded != x.lastUploaded) {
    x.lastUploaded = uploaded;
    x.lastByte = now;
    return 0;
  }
  if (now - x.lastByte < x.stallLimit) return 0;
  x.stalled = true;
  return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

CURLcode on_ssl_ctx(CURL*, void* sslCtx, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
  for (const auto& c : *x.extraCas) X509_STORE_add_cert(store, c.get());  // a duplicate is harmless
  ERR_clear_error();
  return CURLE_OK;
}

std::string describe(CURLcode rc, const char* detail) {
  std::string text = curl_easy_strerror(rc);
  std::string d = detail;
  while (!d.empty() && (d.back() == '\n' || d.back() == '\r')) d.pop_back();
  if (!d.empty() && d != text) text += ": " + d;
  return text;
}

}  // namespace

Result<HttpResponse> http_exchange(const std::string& origin, const HttpRequest& request, const HttpOptions& options,
                                   const BodyPolicy& policy) {
  if (auto ok = load_libcurl(); !ok) return Error{ok.error()};
  std::vector<X509Ptr> extraCas;
  if (!options.caFile.empty()) {
    auto loaded = load_extra_cas(options.caFile);
    if (!loaded) return fail(loaded.error());
    extraCas = std::move(loaded.value());
  }

  CurlPtr curl(curl_easy_init());
  if (!curl) return fail("The HTTP client could not be created");

  // Built as "Name: value"; "Name;" is curl's way to send an empty value,
  // "Name:" its way to suppress a header it would add by itself.
  SlistPtr list;
  auto add = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown) {
      (void)list.release();
      list.reset(grown);
    }
    return grown != nullptr;
  };
  bool hasContentType = false;
  for (const auto& h : request.headers) {
    hasContentType = hasContentType || iequals(h.name, "Content-Type");
    if (!add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value)) return fail("Out of memory");
  }
  // curl labels every POST as a form unless told otherwise; our bodiless POSTs carry no type.
  if (request.method == "POST" && !hasContentType && !add("Content-Type:")) return fail("Out of memory");

  Exchange x;
  x.curl = curl.get();
  x.policy = &policy;
  x.extraCas = &extraCas;
  x.stallLimit = options.stallLimit;
  char errbuf[CURL_ERROR_SIZE] = {};
  const std::string url = origin + request.path;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);  // our encoded segments are sent as they are
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // A proxy's CONNECT answer is not the service's: keep it out of on_header.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
  // No limit on the whole exchange: a large document may take long to come
  // as long as it keeps coming.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectLimit.count()));
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  if (request.method == "POST") {
    const std::string& body = request.body ? *request.body : std::string();
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else if (request.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (!extraCas.empty()) {
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &x);
    if (curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, on_ssl_ctx) != CURLE_OK) {
      // A TLS backend without OpenSSL contexts: trust the file alone.
      curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
    }
  }

  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_ABORTED_BY_CALLBACK && x.stalled) return fail(stall_limit_text(options.stallLimit));
  // The only time limit libcurl enforces itself is the connect limit.
  if (rc == CURLE_OPERATION_TIMEDOUT) return fail(connect_limit_text(options.connectLimit));
  if (rc != CURLE_OK && !(x.ignoreBody && rc == CURLE_WRITE_ERROR)) return fail(describe(rc, errbuf));
  if (!x.decided) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &x.response.status);
  return std::move(x.response);
}

}  // namespace lumora::platform
