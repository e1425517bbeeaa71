#pragma once
// The machine's print facilities: list the installed printers, print an image
// file on a named printer, and print a document with the application that is
// registered for its type. Each operation blocks until the work is handed over.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace lumora {
struct Settings;
}

namespace lumora::platform {

class PrintServices {
 public:
  virtual ~PrintServices() = default;
  virtual Result<std::vector<std::string>> list_printers() = 0;
  virtual Result<void> print_image_file(const std::filesystem::path& file, const std::string& printer) = 0;
  // `printer` is a hint: the shell backend prints through the file's registered application.
  virtual Result<void> print_document(const std::filesystem::path& file, const std::string& printer) = 0;
};

// The backend named by the settings' printBackend ("shell" or "cups"), else the
// platform default.
std::unique_ptr<PrintServices> make_print_services(const Settings& settings);

}  // namespace lumora::platform
