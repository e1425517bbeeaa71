// The session token on Linux: an item of the Secret Service (GNOME Keyring,
// KWallet and others) reached through libsecret, found by its service and
// account attributes.
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/linux/backends.hpp"
#include "platform/linux/dynamic_library.hpp"

namespace lumora::platform {
namespace {

// libsecret, with the GIO and GObject libraries under it (nine libraries in
// all), is opened when the store is first used (see dynamic_library.hpp):
// most commands, and every lumora-invoke of them, never touch the store.
// These stand in for its functions in this file; the GIO and GObject ones are
// found through libsecret, which pulls them in.
// clang-format off
#define LUMORA_SECRET_FUNCTIONS(X) \
  X(secret_service_clear_sync) X(secret_service_get_sync) X(secret_service_lookup_sync) \
  X(secret_service_store_sync) X(secret_value_get) X(secret_value_new) X(secret_value_unref) \
  X(g_cancellable_cancel) X(g_cancellable_new) X(g_object_unref)
// clang-format on
#define LUMORA_LAZY(name) LazyFunction<decltype(&::name)> name{#name};  // NOLINT(bugprone-macro-parentheses)
LUMORA_SECRET_FUNCTIONS(LUMORA_LAZY)
#undef LUMORA_LAZY

Result<void> load_libsecret() {
  static const Result<void> loaded = [] {
    static const DynamicLibrary library({"libsecret-1.so.0"});
#define LUMORA_NAME(name) , name
    auto bound =
        bind_all(library, "The Secret Service library (libsecret-1.so.0)" LUMORA_SECRET_FUNCTIONS(LUMORA_NAME));
#undef LUMORA_NAME
    if (!bound) return Result<void>(fail("The credential store (Secret Service) failed: " + bound.error()));
    return Result<void>();
  }();
  return loaded;
}

// A locked keyring may wait for a prompt nobody can answer, and a session bus
// without a Secret Service may wait for an activation that never comes: every
// call is cancelled after this long instead of freezing the commands.
constexpr auto kTimeout = std::chrono::seconds(10);

// The entry's attributes: service and account, nothing else (no schema name),
// exactly what `secret-tool store service ... account ...` writes, so the
// same entry is found and replaced whichever of the two wrote it last.
struct Attributes {
  GHashTable* table;
  Attributes(const std::string& service, const std::string& account)
      : table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)) {
    g_hash_table_insert(table, g_strdup("service"), g_strdup(service.c_str()));
    g_hash_table_insert(table, g_strdup("account"), g_strdup(account.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
};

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
    if (auto ok = load_libsecret(); !ok) return Error{ok.error()};
    Deadline deadline;
    Attributes attributes(service, account);
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_sync(nullptr, nullptr, attributes.table, deadline.cancellable(), &error);
    if (error) return store_error(error, deadline);
    if (!value) return std::optional<std::string>{};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string secret(bytes, length);
    secret_value_unref(value);
    return std::optional<std::string>{std::move(secret)};
  }

  Result<void> write(const std::string& service, const std::string& account, const std::string& secret) override {
    if (auto ok = load_libsecret(); !ok) return Error{ok.error()};
    Deadline deadline;
    Attributes attributes(service, account);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    const std::string label = service + " " + account;
    GError* error = nullptr;
    secret_service_store_sync(nullptr, nullptr, attributes.table, SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                              deadline.cancellable(), &error);
    secret_value_unref(value);
    if (error) return store_error(error, deadline);
    return {};
  }

  Result<void> erase(const std::string& service, const std::string& account) override {
    if (auto ok = load_libsecret(); !ok) return Error{ok.error()};
    Deadline deadline;
    Attributes attributes(service, account);
    GError* error = nullptr;
    secret_service_clear_sync(nullptr, nullptr, attributes.table, deadline.cancellable(), &error);
    if (error) return store_error(error, deadline);
    return {};
  }
};

// libsecret keeps the service it opened, with its session, for the whole
// process, and every later call uses it.
// The library is opened on the thread too, so that the window's start does
// not wait for it either.
class SecretServiceOpening final : public BackgroundWork {
 public:
  SecretServiceOpening() : thread_([this] { open(); }) {}
  ~SecretServiceOpening() override {
    {
      std::lock_guard lock(mutex_);
      dropped_ = true;
      if (cancellable_) g_cancellable_cancel(cancellable_);
    }
    thread_.join();
  }
  SecretServiceOpening(const SecretServiceOpening&) = delete;
  SecretServiceOpening& operator=(const SecretServiceOpening&) = delete;

 private:
  void open() {
    // Without the library there is nothing to prepare; the first read says why.
    if (!load_libsecret()) return;
    GCancellable* cancellable = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (dropped_) return;
      cancellable = cancellable_ = g_cancellable_new();
    }
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
    if (service) g_object_unref(service);
    if (error) g_error_free(error);
    std::lock_guard lock(mutex_);
    cancellable_ = nullptr;
    g_object_unref(cancellable);
  }
  std::mutex mutex_;
  GCancellable* cancellable_ = nullptr;  // while the service is being opened
  bool dropped_ = false;
  std::thread thread_;  // last: it starts once the members above exist
};

}  // namespace

std::unique_ptr<SecretStore> make_secret_store() { return std::make_unique<LibsecretStore>(); }

std::unique_ptr<BackgroundWork> prepare_secret_store() { return std::make_unique<SecretServiceOpening>(); }

}  // namespace lumora::platform
