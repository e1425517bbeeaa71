#include "platform/print_services.hpp"

#include "platform/shell_print_services.hpp"
#include "support/settings.hpp"
#ifndef _WIN32
#include "platform/linux/backends.hpp"
#endif

namespace lumora::platform {
namespace {

class UnknownBackend final : public PrintServices {
 public:
  explicit UnknownBackend(std::string name) : text_("The print backend \"" + name + "\" is not known on this system") {}
  Result<std::vector<std::string>> list_printers() override { return fail(text_); }
  Result<void> print_image_file(const std::filesystem::path&, const std::string&) override { return fail(text_); }
  Result<void> print_document(const std::filesystem::path&, const std::string&) override { return fail(text_); }

 private:
  std::string text_;
};

}  // namespace

std::unique_ptr<PrintServices> make_print_services(const Settings& settings) {
  const std::string& name = settings.printBackend;
  if (name == "shell") return make_shell_print_services();
#ifdef _WIN32
  if (name.empty()) return make_shell_print_services();
#else
  if (name.empty() || name == "cups") return make_cups_print_services();
#endif
  return std::make_unique<UnknownBackend>(name);
}

}  // namespace lumora::platform
