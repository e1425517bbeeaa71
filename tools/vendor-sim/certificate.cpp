/*
 * Makes a P-256 key and a self-signed certificate once, then hands back the same two PEM files on
 * later calls. ensure_certificate runs the whole path: look for the pair, generate the key, fill
 * in the certificate, sign it, write both files. Owning pointers hold the OpenSSL objects, so an
 * early error return releases them. Failures travel as text that ssl_error takes from OpenSSL's
 * error queue.
 */
#include "certificate.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <system_error>

namespace lumora::vendorsim {
namespace {

// The free function is a template argument, so a pointer can be built from the raw OpenSSL handle
// alone.
template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// Reports the oldest queued error, then empties the queue so that a later failure is not described
// by a stale entry.
std::string ssl_error(const std::string& what) {
  char buf[256] = "unknown error";
  if (const unsigned long e = ERR_get_error()) ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return what + ": " + buf;
}

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so the local extension is still freed here.
bool add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

Result<void> write_pem(const std::filesystem::path& file, bool secret, const std::function<int(BIO*)>& write) {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(file.string().c_str(), "w"), BIO_free);
  if (!out) return fail(ssl_error("cannot create " + file.string()));
  // The mode changes after the file is created but before the first key byte is written.
  if (secret) {
    std::error_code ec;
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
  }
  if (write(out.get()) != 1) return fail(ssl_error("cannot write " + file.string()));
  return {};
}

}  // namespace

Result<CertificateFiles> ensure_certificate(const std::filesystem::path& folder) {
  CertificateFiles files{folder / "cert.pem", folder / "key.pem"};
  std::error_code ec;
  // A lone file is no use, since key and certificate must match; if either is absent, both are
  // made anew.
  if (std::filesystem::exists(files.cert, ec) && std::filesystem::exists(files.key, ec)) return files;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail("cannot create " + folder.string() + ": " + ec.message());

  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) return fail(ssl_error("cannot make a key"));
  CertPtr cert(X509_new());
  unsigned char serial[16];
  if (!cert || RAND_bytes(serial, sizeof serial) != 1) return fail(ssl_error("cannot make a certificate"));
  serial[0] &= 0x7F;  // serial numbers are positive
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // X.509 counts versions from zero: 2 means version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  // Starting an hour in the past tolerates a client clock that runs slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("lumora vendor-sim"), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), name);
  // The subject key identifier is a hash of the public key, so the key has to be set before this
  // step.
  if (!add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
      !add_extension(cert.get(), NID_ext_key_usage, "serverAuth") ||
      !add_extension(cert.get(), NID_subject_key_identifier, "hash") ||
      !add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")) {
    return fail(ssl_error("cannot set the certificate's extensions"));
  }
  // The signature covers all the fields above, so signing comes last. The call returns the
  // signature's length, and 0 on failure.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return fail(ssl_error("cannot sign the certificate"));

  if (auto w = write_pem(
          files.key, true,
          [&](BIO* b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
      !w) {
    return fail(w.error());
  }
  if (auto w = write_pem(files.cert, false, [&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); }); !w) {
    return fail(w.error());
  }
  return files;
}

}  // namespace lumora::vendorsim
