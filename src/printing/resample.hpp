#pragma once
#include <cstdint>

#include "printing/image.hpp"

namespace lumora::printing {

// Lanczos-3 resampling to exactly `width` × `height` (both at least 1), each
// channel on its own, in the image's own channel layout.
Image resample_lanczos3(const Image& src, std::uint32_t width, std::uint32_t height);

// Nearest-neighbour resampling to `width` × `height` as RGBA: every target
// pixel copies one source pixel, so hard edges stay hard.
Image resample_nearest_rgba(const Image& src, std::uint32_t width, std::uint32_t height);

}  // namespace lumora::printing
