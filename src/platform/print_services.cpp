/*
 * Chooses the print backend from the settings and turns print jobs, states and capabilities into
 * the JSON the page receives. Unknown values are passed on as such, as null or the word "unknown",
 * instead of being reported as errors. A backend name that matches nothing still gives a working
 * object, whose listing and printing calls fail with a message naming it.
 */
#include "platform/print_services.hpp"

#include "platform/shell_print_services.hpp"
#include "support/settings.hpp"
#ifdef _WIN32
#include "platform/windows/gdi_print_services.hpp"
#else
#include "platform/linux/backends.hpp"
#endif

namespace lumora::platform {
namespace {

// Delays the error until the backend is used, so a wrong setting does not stop the factory. The
// inherited print_image_job and print_document_job call the overrides below and so fail with the
// same text, while job_status and printer_capabilities keep their "nothing known" answers.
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

// Unknown leaves the switch and shares the final return with any value outside the enum, so the
// page always gets a word.
const char* state_word(JobState state) {
  switch (state) {
    case JobState::Pending: return "pending";
    case JobState::Held: return "held";
    case JobState::Processing: return "processing";
    case JobState::Stopped: return "stopped";
    case JobState::Completed: return "completed";
    case JobState::Canceled: return "canceled";
    case JobState::Aborted: return "aborted";
    case JobState::Unknown: break;
  }
  return "unknown";
}

const char* state_word(PrinterState state) {
  switch (state) {
    case PrinterState::Idle: return "idle";
    case PrinterState::Processing: return "processing";
    case PrinterState::Stopped: return "stopped";
    case PrinterState::Unknown: break;
  }
  return "unknown";
}

}  // namespace

Json job_json(const std::optional<PrintJob>& job) {
  if (!job) return nullptr;
  return Json{{"printer", job->printer}, {"jobId", job->id}};
}

// The keyword "none" is dropped from both lists, so a printer reporting only "none" gives an empty
// array and the page can take any entry as a real reason.
Json status_json(const JobStatus& status) {
  Json printer_reasons = Json::array();
  for (const auto& r : status.printerReasons) {
    if (r != "none") printer_reasons.push_back(r);
  }
  Json reasons = Json::array();
  for (const auto& r : status.reasons) {
    if (r != "none") reasons.push_back(r);
  }
  return Json{{"state", state_word(status.state)},
              {"reasons", std::move(reasons)},
              {"printerState", state_word(status.printerState)},
              {"printerReasons", std::move(printer_reasons)},
              {"message", status.message}};
}

Json capabilities_json(const PrinterCapabilities& capabilities) {
  Json papers = Json::array();
  for (const auto& p : capabilities.papers) {
    papers.push_back(Json{{"name", p.name}, {"label", p.label}, {"widthIn", p.widthIn}, {"lengthIn", p.lengthIn}});
  }
  // Three answers are possible: true, false, or null when the backend could not tell.
  Json color = nullptr;
  if (capabilities.color) color = *capabilities.color;
  return Json{{"papers", std::move(papers)}, {"defaultPaper", capabilities.defaultPaper}, {"color", std::move(color)}};
}

// Both accepted spellings have nine letters, so the length test rejects other text before it is
// copied. "GreyScale" gives Monochrome; "gray" and an empty string give Color. QueueDefault is
// never returned.
ColorMode color_mode_from_text(std::string_view mode) {
  if (mode.size() != 9) return ColorMode::Color;
  std::string lower(mode);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "greyscale" || lower == "grayscale" ? ColorMode::Monochrome : ColorMode::Color;
}

// "shell" is accepted on every platform, and an empty name picks the platform's own backend.
// Matching is exact, so "CUPS" ends up as an UnknownBackend.
std::unique_ptr<PrintServices> make_print_services(const Settings& settings) {
  const std::string& name = settings.printBackend;
  if (name == "shell") return make_shell_print_services();
#ifdef _WIN32
  if (name.empty() || name == "gdi") return windows::make_gdi_print_services();
#else
  if (name.empty() || name == "cups") return make_cups_print_services();
#endif
  return std::make_unique<UnknownBackend>(name);
}

}  // namespace lumora::platform
