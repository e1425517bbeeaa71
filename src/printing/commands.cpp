#include "printing/commands.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/files.hpp"
#include "printing/color.hpp"
#include "printing/data_url.hpp"
#include "printing/decode.hpp"
#include "printing/resample.hpp"
#include "printing/sheet.hpp"
#include "printing/submit.hpp"

namespace lumora::printing {
namespace {
constexpr std::uint32_t kQrSide = 900;  // 3 inches at 300 pixels per inch
}

Result<Json> print_sheet(const platform::Services& services, const SheetRequest& request) {
  auto bytes = data_url_bytes(request.dataUrl);
  if (!bytes) return Error{bytes.error()};
  auto info = probe_image(*bytes);
  if (!info) return Error{info.error()};

  const SheetLayout layout = layout_sheet({request.paperWidthIn, request.paperLengthIn, request.photoWidthCm,
                                           request.photoLengthCm, request.copies, request.marginCm,
                                           request.borderIn});
  const Fit fit = fit_photo(info->width, info->height, layout.cell_width, layout.cell_height);
  // The decoder may work at a reduced scale as long as it keeps twice the
  // drawn size, which leaves the Lanczos filter enough to work with. When
  // nothing is drawn, the smallest scale only checks that the photo decodes.
  const bool drawn = layout.placed > 0;
  auto twice = [](std::uint32_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(2ull * v, UINT32_MAX)); };
  auto photo = decode_image(*bytes, drawn ? twice(fit.width) : 1, drawn ? twice(fit.height) : 1);
  if (!photo) return Error{photo.error()};
  bytes->clear();
  bytes->shrink_to_fit();

  if (auto ok = check_sheet_size(layout); !ok) return Error{ok.error()};
  Image resampled;
  if (drawn) resampled = resample_lanczos3(*photo, fit.width, fit.height);
  *photo = Image{};
  const Sheet sheet(layout, fit, resampled, is_greyscale_mode(request.colorMode));
  if (auto ok = submit_image_print(services, sheet.rows(), "lumora-sheet-", request.printer); !ok) {
    return Error{ok.error()};
  }
  return Json(nullptr);
}

Result<Json> print_qr(const platform::Services& services, const std::string& dataUrl, const std::string& printer) {
  auto code = decode_data_url_image(dataUrl);
  if (!code) return Error{code.error()};
  const Image raster = resample_nearest_rgba(*code, kQrSide, kQrSide);
  if (auto ok = submit_image_print(services, raster, "lumora-qr-", printer); !ok) return Error{ok.error()};
  return Json(nullptr);
}

Result<Json> list_printers(const platform::Services& services) {
  auto backend = services.print_services();
  auto names = backend->list_printers();
  if (!names) return Error{names.error()};
  Json list = Json::array();
  for (auto& n : *names) list.push_back(std::move(n));
  return list;
}

}  // namespace lumora::printing
