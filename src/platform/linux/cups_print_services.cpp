// The "cups" print backend for Linux shops: the installed destinations of the
// CUPS server named by the usual client configuration (CUPS_SERVER,
// client.conf), and files submitted as jobs that CUPS converts by their type,
// each stating the paper, scaling and colour the operator chose.
#include <cups/cups.h>

#include <algorithm>
#include <cmath>

#include "platform/linux/backends.hpp"

namespace lumora::platform {

std::vector<std::pair<std::string, std::string>> cups_job_attributes(const PrintJobOptions& options) {
  std::vector<std::pair<std::string, std::string>> out;
  const double w = options.paperWidthIn, l = options.paperLengthIn;
  if (std::isfinite(w) && std::isfinite(l) && w > 0 && l > 0) {
    // Media names describe the paper as it is fed, narrow edge first; a sheet
    // laid out wider than long is the same paper turned, which the job says
    // as its orientation so that no filter guesses one.
    const double across = std::min(w, l), down = std::max(w, l);
    const int across_2540 = static_cast<int>(std::lround(across * 2540));
    const int down_2540 = static_cast<int>(std::lround(down * 2540));
    // A size the page sends in rounded inches (A4 as 8.27 × 11.69) is the
    // standard size within CUPS's own tolerance, half a millimetre.
    if (pwg_media_t* media = pwgMediaForSize(across_2540, down_2540); media && media->pwg) {
      out.emplace_back("media", media->pwg);
    } else {
      char name[128];
      pwgFormatSizeName(name, sizeof name, "custom", nullptr, across_2540, down_2540, nullptr);
      out.emplace_back("media", name);
    }
    out.emplace_back("orientation-requested", w > l ? "4" : "3");
  }
  switch (options.scaling) {
    case Scaling::None: out.emplace_back("print-scaling", "none"); break;
    case Scaling::AutoFit: out.emplace_back("print-scaling", "auto-fit"); break;
    case Scaling::Fit: out.emplace_back("print-scaling", "fit"); break;
    case Scaling::QueueDefault: break;
  }
  // cups-filters' image filters read the density from this option before the
  // file's own; stating it keeps 300 pixels to the inch whatever they round.
  if (options.pixelsPerInch > 0) out.emplace_back("ppi", std::to_string(options.pixelsPerInch));
  switch (options.color) {
    case ColorMode::Color: out.emplace_back("print-color-mode", "color"); break;
    case ColorMode::Monochrome: out.emplace_back("print-color-mode", "monochrome"); break;
    case ColorMode::QueueDefault: break;
  }
  return out;
}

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

  Result<void> print_image_file(const std::filesystem::path& file, const std::string& printer,
                                const PrintJobOptions& options) override {
    return submit(file, printer, options);
  }

  Result<void> print_document(const std::filesystem::path& file, const std::string& printer,
                              const PrintJobOptions& options) override {
    return submit(file, printer, options);
  }

  // cupsPrintFile2 has sent the whole file to the server when it returns.
  bool holds_own_copy() const override { return true; }

 private:
  static Result<void> submit(const std::filesystem::path& file, const std::string& printer,
                             const PrintJobOptions& options) {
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
    cups_dest_t* dest =
        cupsGetDest(queue.empty() ? nullptr : queue.c_str(), instance.empty() ? nullptr : instance.c_str(), n, dests);
    if (!dest) {
      cupsFreeDests(n, dests);
      if (queue.empty()) return fail("There is no default printer");
      return fail("The printer \"" + printer + "\" is not installed");
    }
    // The destination's saved options (lpoptions) first, then what the
    // operator chose for this job on top of them. A value the queue lacks (a
    // paper it does not list) is not an error: CUPS prints with its nearest
    // rule, usually the queue's default paper at the same scale.
    int num_options = 0;
    cups_option_t* job_options = nullptr;
    for (int i = 0; i < dest->num_options; ++i) {
      num_options = cupsAddOption(dest->options[i].name, dest->options[i].value, num_options, &job_options);
    }
    for (const auto& [name, value] : cups_job_attributes(options)) {
      num_options = cupsAddOption(name.c_str(), value.c_str(), num_options, &job_options);
    }
    const std::string title = file.filename().string();
    const std::string queue_name = dest->name;
    cupsFreeDests(n, dests);
    const int job =
        cupsPrintFile2(CUPS_HTTP_DEFAULT, queue_name.c_str(), file.c_str(), title.c_str(), num_options, job_options);
    cupsFreeOptions(num_options, job_options);
    if (job == 0) return fail(cups_error("The file could not be printed"));
    return {};
  }
};

}  // namespace

std::unique_ptr<PrintServices> make_cups_print_services() { return std::make_unique<CupsPrintServices>(); }

}  // namespace lumora::platform
