// libFuzzer target for everything a print does with the page's data before
// anything is written: the data URL split, strict Base64, format detection,
// PNG and JPEG decoding (at full and reduced DCT scale, whole and in part),
// the EXIF orientation and both resamplers.
//
// The first input byte picks how the rest is used, so that the fuzzer reaches
// the image decoders directly instead of having to learn Base64 first:
//   even: the rest is a data URL text
//   odd:  the rest is an image file's bytes
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "printing/data_url.hpp"
#include "printing/decode.hpp"
#include "printing/resample.hpp"

using namespace lumora::printing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  // Reduced-scale decoding as print_sheet asks for it, for a small cell.
  const std::uint32_t min_side = (mode >> 1) & 0x3F;

  lumora::Result<Image> image = lumora::fail("");
  if (mode % 2 == 0) {
    image = decode_data_url_image(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()), min_side,
                                  min_side);
  } else {
    if (auto info = probe_image(rest)) {
      // A part of the picture, as a cropped sheet asks for it.
      const std::uint32_t w = info->width, h = info->height;
      const PixelRect part{w / 3 * (mode >> 7), h / 4, std::max(1u, w / 3), std::max(1u, h / 2)};
      (void)decode_region(rest, part, min_side, min_side);
    }
    image = decode_image(rest, min_side, min_side);
  }
  if (!image) return 0;
  // Resampling costs grow with the image; keep each run short.
  if (std::uint64_t{image->width} * image->height > 4'000'000) return 0;
  (void)resample_lanczos3(*image, 1 + min_side, 1 + (mode >> 2) % 17);
  (void)resample_nearest_rgba(*image, 9, 7);
  return 0;
}
