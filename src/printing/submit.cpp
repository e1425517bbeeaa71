#include "printing/submit.hpp"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/files.hpp"
#include "printing/png_write.hpp"

namespace lumora::printing {
namespace {

std::mutex& kind_mutex(std::string_view prefix) {
  static std::mutex table_mutex;
  static std::map<std::string, std::mutex, std::less<>> by_kind;
  std::lock_guard lock(table_mutex);
  auto it = by_kind.find(prefix);
  if (it == by_kind.end()) it = by_kind.try_emplace(std::string(prefix)).first;
  return it->second;
}

}  // namespace

std::filesystem::path print_file_path(std::string_view prefix) {
  return platform::temp_dir() / (std::string(prefix) + std::to_string(platform::process_id()) + ".png");
}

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
  std::lock_guard lock(kind_mutex(prefix));
  const auto path = print_file_path(prefix);
  if (auto written = write_png(raster, path); !written) return written;
  auto backend = services.print_services();
  return backend->print_image_file(path, printer, options);
}

}  // namespace lumora::printing
