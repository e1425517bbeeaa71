// The "cups" print backend for Linux shops: the installed destinations of the
// CUPS server named by the usual client configuration (CUPS_SERVER,
// client.conf), and files submitted as jobs that CUPS converts by their type.
#include <cups/cups.h>

#include "platform/linux/backends.hpp"

namespace lumora::platform {
namespace {

std::string cups_error(const std::string& what) {
  const char* detail = cupsLastErrorString();
  return what + " (print server " + cupsServer() + "): " + (detail && *detail ? detail : "unknown CUPS error");
}

class CupsPrintServices final : public PrintServices {
 public:
  Result<std::vector<std::string>> list_printers() override {
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    const ipp_status_t status = cupsLastError();
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      std::string name = dests[i].name;
      if (dests[i].instance) name += std::string("/") + dests[i].instance;
      names.push_back(std::move(name));
    }
    cupsFreeDests(n, dests);
    // A server without printers answers "not found"; only an unreachable or
    // failing server is an error.
    if (n == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND) {
      return fail(cups_error("The printers could not be listed"));
    }
    return names;
  }

  Result<void> print_image_file(const std::filesystem::path& file, const std::string& printer) override {
    return submit(file, printer);
  }

  Result<void> print_document(const std::filesystem::path& file, const std::string& printer) override {
    return submit(file, printer);
  }

 private:
  static Result<void> submit(const std::filesystem::path& file, const std::string& printer) {
    std::string queue = printer;
    std::string instance;
    if (const auto slash = queue.find('/'); slash != std::string::npos) {
      instance = queue.substr(slash + 1);
      queue.resize(slash);
    }
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    if (n == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
      return fail(cups_error("The file could not be printed"));
    }
    // An empty name means the default printer, as for the paint program.
    cups_dest_t* dest = cupsGetDest(queue.empty() ? nullptr : queue.c_str(), instance.empty() ? nullptr : instance.c_str(),
                                    n, dests);
    if (!dest) {
      cupsFreeDests(n, dests);
      if (queue.empty()) return fail("There is no default printer");
      return fail("The printer \"" + printer + "\" is not installed");
    }
    const std::string title = file.filename().string();
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, dest->name, file.c_str(), title.c_str(), dest->num_options,
                                   dest->options);
    cupsFreeDests(n, dests);
    if (job == 0) return fail(cups_error("The file could not be printed"));
    return {};
  }
};

}  // namespace

std::unique_ptr<PrintServices> make_cups_print_services() { return std::make_unique<CupsPrintServices>(); }

}  // namespace lumora::platform
