#pragma once
#include <cstdint>
#include <string_view>

#include "printing/image.hpp"

namespace lumora::printing {

// "greyscale" or "grayscale" in any ASCII letter case, nothing else.
bool is_greyscale_mode(std::string_view mode);

// BT.709 luma from the stored 8-bit values, truncated.
inline std::uint8_t luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((2126u * r + 7152u * g + 722u * b) / 10000u);
}

// Replaces red, green and blue of every pixel by their luma; alpha is kept.
void apply_greyscale(Image& image);

// `image` blended over opaque white, as RGB: what a sheet shows of it.
Image flatten_on_white(const Image& image);

// One channel `value` with coverage `alpha` over white.
inline std::uint8_t over_white(unsigned value, unsigned alpha) {
  return static_cast<std::uint8_t>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

}  // namespace lumora::printing
