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

namespace {
// The photo's bytes: from its file, or from the data URL the page sent.
Result<std::vector<std::uint8_t>> photo_bytes(const SheetRequest& request) {
  if (request.path.empty()) return data_url_bytes(request.dataUrl);
  auto file = platform::read_file(request.path);
  if (!file) return Error{file.error()};
  return std::vector<std::uint8_t>(file->begin(), file->end());
}
}  // namespace

Result<Json> print_sheet(const platform::Services& services, const SheetRequest& request) {
  auto bytes = photo_bytes(request);
  if (!bytes) return Error{bytes.error()};
  auto info = probe_image(*bytes);
  if (!info) return Error{info.error()};

  const SheetLayout layout = layout_sheet({request.paperWidthIn, request.paperLengthIn, request.photoWidthCm,
                                           request.photoLengthCm, request.copies, request.marginCm, request.borderIn});
  const Fit fit = fit_photo(info->width, info->height, layout.cell_width, layout.cell_height);
  // A JPEG is decoded at the smallest DCT scale that still gives the drawn
  // size, and the Lanczos filter starts from there: for a photo in a
  // passport cell that is an eighth or a quarter of the work, and it lets a
  // panorama over the pixel limit print. When nothing is drawn, the smallest
  // scale only checks that the photo decodes.
  const bool drawn = layout.placed > 0;
  auto photo = decode_image(*bytes, drawn ? fit.width : 1, drawn ? fit.height : 1);
  if (!photo) return Error{photo.error()};
  bytes->clear();
  bytes->shrink_to_fit();

  if (auto ok = check_sheet_size(layout); !ok) return Error{ok.error()};
  // Transparent parts print white: the photo is laid on white before it is
  // resampled, so the filter never mixes in the colour of pixels nobody sees
  // (a cut-out's transparent black would otherwise fringe every edge grey).
  // Resampling premultiplied colour and blending afterwards gives the same.
  if (photo->channels == 4) *photo = flatten_on_white(*photo);
  Image resampled;
  if (drawn) resampled = resample_lanczos3(*photo, fit.width, fit.height);
  *photo = Image{};
  const bool greyscale = is_greyscale_mode(request.colorMode);
  const Sheet sheet(layout, fit, resampled, greyscale);
  // The raster is the whole sheet at 300 pixels per inch: printed on the
  // chosen paper at exactly that density, never scaled or turned by the
  // printing system, so every photo keeps the size the operator asked for.
  platform::PrintJobOptions options;
  options.paperWidthIn = request.paperWidthIn;
  options.paperLengthIn = request.paperLengthIn;
  options.color = greyscale ? platform::ColorMode::Monochrome : platform::ColorMode::Color;
  options.scaling = platform::Scaling::None;
  options.pixelsPerInch = static_cast<int>(kPixelsPerInch);
  if (auto ok = submit_image_print(services, sheet.rows(), "lumora-sheet-", request.printer, options); !ok) {
    return Error{ok.error()};
  }
  return Json(nullptr);
}

Result<Json> print_qr(const platform::Services& services, const std::string& dataUrl, const std::string& printer) {
  auto code = decode_data_url_image(dataUrl);
  if (!code) return Error{code.error()};
  const Image raster = resample_nearest_rgba(*code, kQrSide, kQrSide);
  // 3 × 3 inches at its natural size on whatever paper the queue holds; no
  // colour mode applies to the code.
  platform::PrintJobOptions options;
  options.scaling = platform::Scaling::None;
  options.pixelsPerInch = static_cast<int>(kPixelsPerInch);
  if (auto ok = submit_image_print(services, raster, "lumora-qr-", printer, options); !ok) return Error{ok.error()};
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
