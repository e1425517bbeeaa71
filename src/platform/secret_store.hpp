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

// Work begun ahead of need on a thread of its own. Dropping the handle cancels
// what is still running and waits for the thread.
class BackgroundWork {
 public:
  virtual ~BackgroundWork() = default;
};

// Prepares the way to the store before the first read asks for it. On Linux
// that is the session bus connection and the encrypted session with the
// Secret Service: tens of milliseconds, at start-up just when the first
// screen waits for the saved session. Null where there is nothing to prepare.
// A store that cannot be reached is left for the read to report.
std::unique_ptr<BackgroundWork> prepare_secret_store();

}  // namespace lumora::platform
