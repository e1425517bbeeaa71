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
  explicit UnknownBackend(const std::string& name)
      : text_("The print backend \"" + name + "\" is not known on this system") {}
  Result<std::vector<std::string>> list_printers() override { return fail(text_); }
  Result<void> print_image_file(const std::filesystem::path&, const std::string&, const PrintJobOptions&) override {
    return fail(text_);
  }
  Result<void> print_document(const std::filesystem::path&, const std::string&, const PrintJobOptions&) override {
    return fail(text_);
  }

 private:
  std::string text_;
};

}  // namespace

ColorMode color_mode_from_text(std::string_view mode) {
  if (mode.size() != 9) return ColorMode::Color;
  std::string lower(mode);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "greyscale" || lower == "grayscale" ? ColorMode::Monochrome : ColorMode::Color;
}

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
