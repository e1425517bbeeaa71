/*
 * Reduces 8-bit pixels to what paper shows, either grey in place or as a new three-channel image
 * blended on white.
 */
#include "printing/color.hpp"

#include "platform/print_services.hpp"
#include "support/big_buffer.hpp"

namespace lumora::printing {

bool is_greyscale_mode(std::string_view mode) {
  return platform::color_mode_from_text(mode) == platform::ColorMode::Monochrome;
}

void apply_greyscale(Image& image) {
  const std::uint32_t ch = image.channels;
  std::uint8_t* p = image.pixels.data();
  const std::size_t n = std::size_t{image.width} * image.height;
  // One pointer walks the whole image, so rows must be unpadded and hold at least three channels
  // per pixel.
  for (std::size_t i = 0; i < n; ++i, p += ch) p[0] = p[1] = p[2] = luma(p[0], p[1], p[2]);
}

Image flatten_on_white(const Image& image) {
  if (image.channels != 4) return image;
  Image out;
  out.width = image.width;
  out.height = image.height;
  out.channels = 3;
  resize_fresh(out.pixels, out.stride() * out.height);
  const std::size_t n = std::size_t{image.width} * image.height;
  const std::uint8_t* s = image.pixels.data();
  std::uint8_t* d = out.pixels.data();
  for (std::size_t i = 0; i < n; ++i, s += 4, d += 3) {
    // Black at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127.
    for (int c = 0; c < 3; ++c) d[c] = over_white(s[c], s[3]);
  }
  return out;
}

}  // namespace lumora::printing
