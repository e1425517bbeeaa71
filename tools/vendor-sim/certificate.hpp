#pragma once
// A self-signed certificate for a loopback HTTPS server (127.0.0.1 and
// localhost), made once and reused so that a settings file that trusts it
// stays valid across runs.
#include <filesystem>

#include "support/result.hpp"

namespace lumora::vendorsim {

struct CertificateFiles {
  std::filesystem::path cert;  // PEM, the file clients add to their trusted authorities
  std::filesystem::path key;   // PEM private key, readable by the owner only
};

// Creates cert.pem and key.pem in `folder` unless both are already there.
Result<CertificateFiles> ensure_certificate(const std::filesystem::path& folder);

}  // namespace lumora::vendorsim
