// Placeholder backends until the real ones land.
#include "platform/print_services.hpp"
#include "platform/secret_store.hpp"

namespace lumora::platform {
namespace {
// Satisfies the print and credential-store interfaces with objects whose operations each return a
// fixed error text, so callers take their ordinary failure path instead of handling a null
// backend. The classes are local to this file and reached only through the two factories at its
// end. Neither holds state, so calls may come in any order.
class UnavailablePrint final : public PrintServices {
 public:
  Result<std::vector<std::string>> list_printers() override { return fail("Printing is not available yet"); }
  Result<void> print_image_file(const std::filesystem::path&, const std::string&) override {
    return fail("Printing is not available yet");
  }
  Result<void> print_document(const std::filesystem::path&, const std::string&) override {
    return fail("Printing is not available yet");
  }
};
class UnavailableSecrets final : public SecretStore {
 public:
  Result<std::optional<std::string>> read(const std::string&, const std::string&) override {
    return fail("The credential store is not available yet");
  }
  Result<void> write(const std::string&, const std::string&, const std::string&) override {
    return fail("The credential store is not available yet");
  }
  Result<void> erase(const std::string&, const std::string&) override {
    return fail("The credential store is not available yet");
  }
};
}  // namespace
// The settings are ignored: whatever they hold, the caller gets a backend that refuses each
// request.
std::unique_ptr<PrintServices> make_print_services(const Settings&) { return std::make_unique<UnavailablePrint>(); }
std::unique_ptr<SecretStore> make_secret_store() { return std::make_unique<UnavailableSecrets>(); }
}  // namespace lumora::platform
