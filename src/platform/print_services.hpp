#pragma once
// The machine's print facilities: list the installed printers, print an image
// file on a named printer, and print a document with the application that is
// registered for its type. Each operation blocks until the work is handed over.
// Where the route keeps a queue of its own, the job it made can be followed
// afterwards, and a printer can tell which papers it takes.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace lumora {
struct Settings;
}

namespace lumora::platform {

enum class ColorMode { QueueDefault, Color, Monochrome };

// How a file's pages meet the paper.
enum class Scaling {
  QueueDefault,
  None,     // natural size (an image at its own pixels per inch), never scaled
  AutoFit,  // natural size when it fits, else shrunk to fit
  Fit,      // scaled up or down to fill the paper, aspect kept
};

// What the operator chose for one job. A backend applies what its route can
// express and ignores the rest; the job is never refused for an option.
struct PrintJobOptions {
  // The paper as printed, in inches: width across, length down. 0 × 0 leaves
  // the queue's own paper. A width larger than the length is a landscape
  // sheet on the same paper turned.
  double paperWidthIn = 0;
  double paperLengthIn = 0;
  ColorMode color = ColorMode::QueueDefault;
  Scaling scaling = Scaling::QueueDefault;
  // The raster density of an image file at its natural size; 0 when the file
  // has none of its own.
  int pixelsPerInch = 0;
};

// The page's colour-mode text: exactly "greyscale" or "grayscale" in any ASCII
// letter case means monochrome, every other text colour.
ColorMode color_mode_from_text(std::string_view mode);

// A job handed to a print queue that can be asked about afterwards.
struct PrintJob {
  std::string printer;  // the queue's own name
  int id = 0;
};

enum class JobState { Pending, Held, Processing, Stopped, Completed, Canceled, Aborted, Unknown };
enum class PrinterState { Idle, Processing, Stopped, Unknown };

// What the print system says about a job and its printer now. A job it no
// longer knows (purged, or never made) is Unknown: the outcome cannot be told.
struct JobStatus {
  JobState state = JobState::Unknown;
  std::vector<std::string> reasons;  // the job's reason keywords
  PrinterState printerState = PrinterState::Unknown;
  std::vector<std::string> printerReasons;  // never "none"
  std::string message;                      // the printer's or the job's own words, "" when none
};

struct Paper {
  std::string name;   // the print system's own name, sent back when printing
  std::string label;  // as the operator reads it
  double widthIn = 0;
  double lengthIn = 0;
};

// An empty paper list means the papers are not known, not that there are none.
struct PrinterCapabilities {
  std::vector<Paper> papers;
  std::string defaultPaper;  // one of the papers' names, "" when not known
  std::optional<bool> color;
};

// The page's replies: { "printer", "jobId" } or null; the status and the
// capabilities with the keys above and the states as lower-case words.
Json job_json(const std::optional<PrintJob>& job);
Json status_json(const JobStatus& status);
Json capabilities_json(const PrinterCapabilities& capabilities);

class PrintServices {
 public:
  virtual ~PrintServices() = default;
  virtual Result<std::vector<std::string>> list_printers() = 0;
  virtual Result<void> print_image_file(const std::filesystem::path& file, const std::string& printer,
                                        const PrintJobOptions& options) = 0;
  // `printer` is a hint: the shell backend prints through the file's registered application.
  virtual Result<void> print_document(const std::filesystem::path& file, const std::string& printer,
                                      const PrintJobOptions& options) = 0;
  // True when a print that returned holds its own copy of the file (a CUPS
  // job), so the file may go at once. Programs started by name may still be
  // reading it after they return.
  virtual bool holds_own_copy() const { return false; }

  // As the two prints above, also naming the job when the route makes one it
  // can follow. A route that cannot (programs started by name) prints and
  // answers no job.
  virtual Result<std::optional<PrintJob>> print_image_job(const std::filesystem::path& file, const std::string& printer,
                                                          const PrintJobOptions& options) {
    auto printed = print_image_file(file, printer, options);
    if (!printed) return Error{printed.error()};
    return std::optional<PrintJob>{};
  }
  virtual Result<std::optional<PrintJob>> print_document_job(const std::filesystem::path& file,
                                                             const std::string& printer,
                                                             const PrintJobOptions& options) {
    auto printed = print_document(file, printer, options);
    if (!printed) return Error{printed.error()};
    return std::optional<PrintJob>{};
  }
  // A route that cannot ask answers that nothing is known.
  virtual Result<JobStatus> job_status(const PrintJob& /*job*/) { return JobStatus{}; }
  virtual Result<PrinterCapabilities> printer_capabilities(const std::string& /*printer*/) {
    return PrinterCapabilities{};
  }
};

// The backend named by the settings' printBackend ("shell", "cups" on Linux,
// "gdi" on Windows), else the platform default ("cups", "gdi").
std::unique_ptr<PrintServices> make_print_services(const Settings& settings);

}  // namespace lumora::platform
