#include "printing/commands.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
// The photo: its file, opened once and read as it is decoded (a copy of a
// camera photo is megabytes of fresh pages, each a fault on first touch), or
// the bytes of the data URL the page sent.
struct Photo {
  std::optional<PhotoFile> file;
  std::vector<std::uint8_t> decoded;
  Result<ImageInfo> probe() { return file ? file->probe() : probe_image(decoded); }
  Result<DecodedPart> decode(const PixelRect& part, std::uint32_t min_width, std::uint32_t min_height) {
    return file ? file->decode_region(part, min_width, min_height)
                : decode_region(decoded, part, min_width, min_height);
  }
  void release() {
    file.reset();
    decoded = std::vector<std::uint8_t>();
  }
};

Result<Photo> open_photo(const SheetRequest& request) {
  Photo out;
  if (request.path.empty()) {
    auto decoded = data_url_bytes(request.dataUrl);
    if (!decoded) return Error{decoded.error()};
    out.decoded = std::move(*decoded);
    return out;
  }
  auto file = PhotoFile::open(request.path);
  if (!file) return Error{file.error()};
  out.file.emplace(std::move(*file));
  return out;
}
}  // namespace

Result<Json> print_sheet(const platform::Services& services, const SheetRequest& request) {
  auto source = open_photo(request);
  if (!source) return Error{source.error()};
  auto info = source->probe();
  if (!info) return Error{info.error()};

  // The part of the photo that is printed, in its upright pixels.
  const Crop crop = request.crop.value_or(Crop{0, 0, info->width, info->height});
  if (request.crop && (std::uint64_t{crop.x} + crop.width > info->width ||
                       std::uint64_t{crop.y} + crop.height > info->height || crop.width == 0 || crop.height == 0)) {
    return fail("invalid args `crop` for command `print_sheet`: the crop of " + std::to_string(crop.width) + " × " +
                std::to_string(crop.height) + " pixels at x " + std::to_string(crop.x) + ", y " +
                std::to_string(crop.y) + " does not lie inside the photo, which is " + std::to_string(info->width) +
                " × " + std::to_string(info->height) + " pixels as seen upright");
  }

  const SheetLayout layout = layout_sheet({request.paperWidthIn, request.paperLengthIn, request.photoWidthCm,
                                           request.photoLengthCm, request.copies, request.marginCm, request.borderIn});
  const Fit fit = fit_photo(crop.width, crop.height, layout.cell_width, layout.cell_height);
  // A JPEG is decoded at the smallest DCT scale that still gives the drawn
  // size, and the Lanczos filter starts from there: for a photo in a
  // passport cell that is an eighth or a quarter of the work, and it lets a
  // panorama over the pixel limit print. The scale is judged by the crop, as
  // only its pixels are drawn. When nothing is drawn, the smallest scale only
  // checks that the photo decodes.
  const bool drawn = layout.placed > 0;
  const auto needed = [](std::uint32_t drawn_size, std::uint32_t whole, std::uint32_t part) {
    const std::uint64_t n = (std::uint64_t{drawn_size} * whole + part - 1) / part;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX));
  };
  // Only the crop's rows and columns are decoded, and the filter reads
  // nothing outside the crop.
  auto part =
      source->decode({crop.x, crop.y, crop.width, crop.height}, drawn ? needed(fit.width, info->width, crop.width) : 1,
                     drawn ? needed(fit.height, info->height, crop.height) : 1);
  if (!part) return Error{part.error()};
  source->release();
  Image& photo = part->image;

  if (auto ok = check_sheet_size(layout); !ok) return Error{ok.error()};
  // Transparent parts print white: the photo is laid on white before it is
  // resampled, so the filter never mixes in the colour of pixels nobody sees
  // (a cut-out's transparent black would otherwise fringe every edge grey).
  // Resampling premultiplied colour and blending afterwards gives the same.
  if (photo.channels == 4) photo = flatten_on_white(photo);
  Image resampled;
  if (drawn) {
    // The crop where it lies in the decoded part of the photo, which a
    // reduced decode made smaller than the photo's own pixels.
    const double sx = static_cast<double>(part->whole_width) / info->width;
    const double sy = static_cast<double>(part->whole_height) / info->height;
    const SourceWindow window{crop.x * sx - part->x, crop.y * sy - part->y, crop.width * sx, crop.height * sy};
    resampled = resample_lanczos3(photo, window, fit.width, fit.height);
  }
  photo = Image{};
  const bool greyscale = is_greyscale_mode(request.colorMode);
  const Sheet sheet(layout, fit, resampled, greyscale, request.cutGuides);
  // The raster is the whole sheet at 300 pixels per inch: printed on the
  // chosen paper at exactly that density, never scaled or turned by the
  // printing system, so every photo keeps the size the operator asked for.
  platform::PrintJobOptions options;
  options.paperWidthIn = request.paperWidthIn;
  options.paperLengthIn = request.paperLengthIn;
  options.color = greyscale ? platform::ColorMode::Monochrome : platform::ColorMode::Color;
  options.scaling = platform::Scaling::None;
  options.pixelsPerInch = static_cast<int>(kPixelsPerInch);
  auto job = submit_image_print(services, sheet.rows(), "lumora-sheet-", request.printer, options);
  if (!job) return Error{job.error()};
  return platform::job_json(*job);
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
  auto job = submit_image_print(services, raster, "lumora-qr-", printer, options);
  if (!job) return Error{job.error()};
  return platform::job_json(*job);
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
