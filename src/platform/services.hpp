#pragma once
// What command handlers may use besides their arguments: the host's settings
// and factories for platform services. Handlers build a fresh service per call;
// tests swap the factories for fakes.
#include <functional>
#include <memory>

#include "platform/print_services.hpp"
#include "platform/secret_store.hpp"
#include "support/settings.hpp"

namespace lumora::platform {

struct Services {
  Settings settings;
  std::function<std::unique_ptr<PrintServices>()> print_services;
  std::function<std::unique_ptr<SecretStore>()> secret_store;
};

// The real services for this platform, configured by `settings`.
Services default_services(const Settings& settings);

}  // namespace lumora::platform
