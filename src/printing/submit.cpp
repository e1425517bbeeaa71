/*
 * Turns a raster into a PNG print file and hands that file to the print services as one job. The
 * Image overload only wraps its pixels as a row source and passes it to the RowSource overload,
 * which picks the PNG colour from the job options. That one gives print_through_file two
 * callbacks, one to write the file and one to submit it, and an error from either step comes back
 * as the result.
 */
#include "printing/submit.hpp"

#include <cstring>

#include "platform/print_files.hpp"
#include "printing/png_write.hpp"

namespace lumora::printing {

std::filesystem::path print_file_path(std::string_view prefix) { return platform::print_file(prefix, ".png"); }

Result<std::optional<platform::PrintJob>> submit_image_print(const platform::Services& services, const Image& raster,
                                                             std::string_view prefix, const std::string& printer,
                                                             const platform::PrintJobOptions& options) {
  // The row callback below copies one whole stride, which is four bytes a pixel only for RGBA: 100
  // pixels must give 400 bytes.
  if (raster.channels != 4) return fail("Only RGBA images can be printed");
  return submit_image_print(services,
                            RowSource{raster.width,
                                      raster.height,
                                      [&raster](std::uint32_t y, std::uint8_t* out) {
                                        std::memcpy(out, raster.pixels.data() + std::size_t{y} * raster.stride(),
                                                    raster.stride());
                                      },
                                      {}},
                            prefix, printer, options);
}

Result<std::optional<platform::PrintJob>> submit_image_print(const platform::Services& services,
                                                             const RowSource& raster, std::string_view prefix,
                                                             const std::string& printer,
                                                             const platform::PrintJobOptions& options) {
  auto backend = services.print_services();
  // A greyscale job's rows are grey already: one channel instead of four is
  // a quarter of the file, and the printing system then knows the picture
  // is grey instead of finding out pixel by pixel (or never).
  const PngColor color = options.color == platform::ColorMode::Monochrome ? PngColor::Grey : PngColor::Rgba;
  // Filled by the submit callback, whose own result carries only success or an error. It may stay
  // empty after a successful print, so empty does not mean failed.
  std::optional<platform::PrintJob> job;
  auto printed = platform::print_through_file(
      *backend, print_file_path(prefix),
      [&raster, color](const std::filesystem::path& to) { return write_png(raster, to, color); },
      [&](platform::PrintServices& s, const std::filesystem::path& file) -> Result<void> {
        auto made = s.print_image_job(file, printer, options);
        if (!made) return Error{made.error()};
        job = std::move(*made);
        return {};
      });
  if (!printed) return Error{printed.error()};
  return job;
}

}  // namespace lumora::printing
