#pragma once
// The machine's print facilities: list the installed printers, print an image
// file on a named printer, and print a document with the application that is
// registered for its type. Each operation blocks until the work is handed over.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
};

// The backend named by the settings' printBackend ("shell" or "cups"), else the
// platform default.
std::unique_ptr<PrintServices> make_print_services(const Settings& settings);

}  // namespace lumora::platform
