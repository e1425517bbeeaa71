#include "printing/color.hpp"

namespace lumora::printing {

bool is_greyscale_mode(std::string_view mode) {
  if (mode.size() != 9) return false;
  char lower[9];
  for (std::size_t i = 0; i < 9; ++i) {
    const char c = mode[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view l(lower, 9);
  return l == "greyscale" || l == "grayscale";
}

void apply_greyscale(Image& image) {
  const std::uint32_t ch = image.channels;
  std::uint8_t* p = image.pixels.data();
  const std::size_t n = std::size_t{image.width} * image.height;
  for (std::size_t i = 0; i < n; ++i, p += ch) p[0] = p[1] = p[2] = luma(p[0], p[1], p[2]);
}

}  // namespace lumora::printing
