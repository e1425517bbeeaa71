// libFuzzer target for everything a print does with the page's data before
// anything is written: the data URL split, strict Base64, format detection,
// PNG and JPEG decoding (at full and reduced DCT scale, whole and in part),
// the EXIF orientation and both resamplers. A JPEG is also decoded at 1/8 on
// two threads from a point the input picks, which must give libjpeg's own
// pixels, with no warning of lost ones, or nothing. libjpeg's reference
// arithmetic, that is: its SIMD code works in 16-bit lanes, which wrap on the
// huge coefficients of damaged data (never on what an encoder writes), so
// the fuzzer turns it off.
//
// The first input byte picks how the rest is used, so that the fuzzer reaches
// the image decoders directly instead of having to learn Base64 first:
//   even: the rest is a data URL text
//   odd:  the rest is an image file's bytes
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "libjpeg_session.hpp"
#include "printing/data_url.hpp"
#include "printing/decode.hpp"
#include "printing/jpeg_reduced.hpp"
#include "printing/resample.hpp"

using namespace lumora::printing;

namespace {

using Session = lumora::testing::LibjpegSession;

// At an eighth or a quarter (`scale` of 8), pixel for pixel.
void reduced_against_libjpeg(std::span<const std::uint8_t> bytes, std::uint8_t where, unsigned scale) {
  std::optional<Image> fast;
  {
    Session s;
    if (setjmp(s.jump)) return;
    s.read_header(bytes, scale);
    if (!jpeg_reduced_handles(s.c) || std::uint64_t{s.c.output_width} * s.c.output_height > 1'000'000) return;
    const auto data = s.picture_data();
    fast = decode_jpeg_reduced(s.c, data, data.size() * where / 256);
  }
  if (!fast) return;
  Session s;
  if (setjmp(s.jump)) std::abort();  // libjpeg fails where the two threads gave a picture
  s.read_header(bytes, scale);
  jpeg_start_decompress(&s.c);
  if (fast->width != s.c.output_width || fast->height != s.c.output_height) std::abort();
  std::vector<std::uint8_t> row(std::size_t{s.c.output_width} * 3);
  while (s.c.output_scanline < s.c.output_height) {
    const std::size_t y = s.c.output_scanline;
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&s.c, &r, 1);
    if (std::memcmp(row.data(), fast->pixels.data() + y * fast->stride(), row.size()) != 0) std::abort();
  }
  jpeg_finish_decompress(&s.c);
  if (s.lost) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("JSIMD_FORCENONE", "1", 1);
  return 0;
}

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
    reduced_against_libjpeg(rest, static_cast<std::uint8_t>(mode * 37), 1 + ((mode >> 3) & 1));
  }
  if (!image) return 0;
  // Resampling costs grow with the image; keep each run short.
  if (std::uint64_t{image->width} * image->height > 4'000'000) return 0;
  (void)resample_lanczos3(*image, 1 + min_side, 1 + (mode >> 2) % 17);
  (void)resample_nearest_rgba(*image, 9, 7);
  return 0;
}
