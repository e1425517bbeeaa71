// The session token on Linux: an item of the Secret Service (GNOME Keyring,
// KWallet and others) reached through libsecret, found by its service and
// account attributes. The schema is the generic one that `secret-tool` uses,
// so the entry can be inspected and replaced with the usual tools and stays a
// single item whoever writes it.
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/linux/backends.hpp"

namespace lumora::platform {
namespace {

// A locked keyring may wait for a prompt nobody can answer, and a session bus
// without a Secret Service may wait for an activation that never comes: every
// call is cancelled after this long instead of freezing the commands.
constexpr auto kTimeout = std::chrono::seconds(10);

const SecretSchema* schema() {
  static const SecretSchema s = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Cancels the call in flight when it outlasts kTimeout.
class Deadline {
 public:
  Deadline() : cancellable_(g_cancellable_new()), watcher_([this] { watch(); }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    g_object_unref(cancellable_);
  }
  GCancellable* cancellable() const { return cancellable_; }
  bool expired() const {
    std::lock_guard lock(mutex_);
    return expired_;
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    if (!wake_.wait_for(lock, kTimeout, [this] { return done_; })) {
      expired_ = true;
      g_cancellable_cancel(cancellable_);
    }
  }
  GCancellable* cancellable_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool expired_ = false;
  std::thread watcher_;
};

Error store_error(GError* error, const Deadline& deadline) {
  std::string text;
  if (deadline.expired()) {
    text = "The credential store (Secret Service) did not answer within " + std::to_string(kTimeout.count()) +
           " seconds; it may be locked or not running";
  } else {
    text = std::string("The credential store (Secret Service) failed: ") +
           (error && error->message ? error->message : "unknown error");
  }
  if (error) g_error_free(error);
  return fail(text);
}

class LibsecretStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override {
    Deadline deadline;
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), deadline.cancellable(), &error, "service",
                                                            service.c_str(), "account", account.c_str(), nullptr);
    if (error) return store_error(error, deadline);
    if (!value) return std::optional<std::string>{};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string secret(bytes, length);
    secret_value_unref(value);
    return std::optional<std::string>{std::move(secret)};
  }

  Result<void> write(const std::string& service, const std::string& account, const std::string& secret) override {
    Deadline deadline;
    GError* error = nullptr;
    const std::string label = service + " " + account;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                               deadline.cancellable(), &error, "service", service.c_str(), "account", account.c_str(),
                               nullptr);
    if (error) return store_error(error, deadline);
    return {};
  }

  Result<void> erase(const std::string& service, const std::string& account) override {
    Deadline deadline;
    GError* error = nullptr;
    secret_password_clear_sync(schema(), deadline.cancellable(), &error, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    if (error) return store_error(error, deadline);
    return {};
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_secret_store() { return std::make_unique<LibsecretStore>(); }

}  // namespace lumora::platform
