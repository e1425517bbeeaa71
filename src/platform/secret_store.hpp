#pragma once
// One secret of this application in the system's credential store, found by
// service and account.
#include <memory>
#include <optional>
#include <string>

#include "support/result.hpp"

namespace lumora::platform {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // nullopt when there is no entry.
  virtual Result<std::optional<std::string>> read(const std::string& service, const std::string& account) = 0;
  virtual Result<void> write(const std::string& service, const std::string& account, const std::string& secret) = 0;
  // A missing entry is not an error.
  virtual Result<void> erase(const std::string& service, const std::string& account) = 0;
};

std::unique_ptr<SecretStore> make_secret_store();

}  // namespace lumora::platform
