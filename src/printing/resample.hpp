#pragma once
#include <cstdint>

#include "printing/image.hpp"

namespace lumora::printing {

// Lanczos-3 resampling to exactly `width` × `height` (both at least 1), each
// channel on its own, in the image's own channel layout.
Image resample_lanczos3(const Image& src, std::uint32_t width, std::uint32_t height);

// A part of a source image, in (possibly fractional) pixels; it lies inside
// the image and is at least one pixel wide and high.
struct SourceWindow {
  double x = 0, y = 0;
  double width = 0, height = 0;
};

// The same for the window of `src` alone: pixels outside it never contribute,
// so a window of whole pixels gives exactly that part cut out and resampled.
Image resample_lanczos3(const Image& src, const SourceWindow& window, std::uint32_t width, std::uint32_t height);

// Nearest-neighbour resampling to `width` × `height` as RGBA: every target
// pixel copies one source pixel, so hard edges stay hard.
Image resample_nearest_rgba(const Image& src, std::uint32_t width, std::uint32_t height);

}  // namespace lumora::printing
