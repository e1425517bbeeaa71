// The session token on Windows: one generic credential, target name
// "<account>.<service>", user name the account, persisted with the roaming
// profile, the secret as UTF-16LE without a terminator.
#include "platform/secret_store.hpp"

#include <windows.h>
// wincred.h builds on the types windows.h declares.
#include <wincred.h>

#include "platform/files.hpp"
#include "platform/windows/text.hpp"

namespace lumora::platform {
namespace {

Error store_error() {
  return fail("The credential store (Windows Credential Manager) failed: " +
              os_error_text(static_cast<int>(GetLastError())));
}

std::wstring target_name(const std::string& service, const std::string& account) {
  return windows::widen(account + "." + service);
}

class CredentialStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override {
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(target_name(service, account).c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
      if (GetLastError() == ERROR_NOT_FOUND) return std::optional<std::string>{};
      return store_error();
    }
    const auto* units = reinterpret_cast<const wchar_t*>(cred->CredentialBlob);
    std::string text = windows::narrow(std::wstring_view(units, cred->CredentialBlobSize / sizeof(wchar_t)));
    // An odd byte count is not UTF-16; keep it recognisably undecodable.
    if (cred->CredentialBlobSize % 2) text += '\xFF';
    CredFree(cred);
    return std::optional<std::string>{std::move(text)};
  }

  Result<void> write(const std::string& service, const std::string& account, const std::string& secret) override {
    std::wstring target = target_name(service, account);
    std::wstring user = windows::widen(account);
    std::wstring blob = windows::widen(secret);
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = target.data();
    cred.UserName = user.data();
    cred.Persist = CRED_PERSIST_ENTERPRISE;
    cred.CredentialBlobSize = static_cast<DWORD>(blob.size() * sizeof(wchar_t));
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    if (!CredWriteW(&cred, 0)) return store_error();
    return {};
  }

  Result<void> erase(const std::string& service, const std::string& account) override {
    if (!CredDeleteW(target_name(service, account).c_str(), CRED_TYPE_GENERIC, 0) &&
        GetLastError() != ERROR_NOT_FOUND) {
      return store_error();
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_secret_store() { return std::make_unique<CredentialStore>(); }

// The Credential Manager is a local call with nothing to open first.
std::unique_ptr<BackgroundWork> prepare_secret_store() { return nullptr; }

}  // namespace lumora::platform
