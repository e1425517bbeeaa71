#include "printing/submit.hpp"

#include <cstring>

#include "platform/print_files.hpp"
#include "printing/png_write.hpp"

namespace lumora::printing {

std::filesystem::path print_file_path(std::string_view prefix) { return platform::print_file(prefix, ".png"); }

Result<void> submit_image_print(const platform::Services& services, const Image& raster, std::string_view prefix,
                                const std::string& printer, const platform::PrintJobOptions& options) {
  if (raster.channels != 4) return fail("Only RGBA images can be printed");
  return submit_image_print(services,
                            RowSource{raster.width, raster.height,
                                      [&raster](std::uint32_t y, std::uint8_t* out) {
                                        std::memcpy(out, raster.pixels.data() + std::size_t{y} * raster.stride(),
                                                    raster.stride());
                                      }},
                            prefix, printer, options);
}

Result<void> submit_image_print(const platform::Services& services, const RowSource& raster, std::string_view prefix,
                                const std::string& printer, const platform::PrintJobOptions& options) {
  auto backend = services.print_services();
  return platform::print_through_file(
      *backend, print_file_path(prefix), [&raster](const std::filesystem::path& to) { return write_png(raster, to); },
      [&](platform::PrintServices& s, const std::filesystem::path& file) {
        return s.print_image_file(file, printer, options);
      });
}

}  // namespace lumora::printing
