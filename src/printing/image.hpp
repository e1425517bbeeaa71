#pragma once
// Pixel buffers passed between the print steps: plain sizes and bytes, no I/O.
#include <cstdint>
#include <vector>

namespace lumora::printing {

// 8-bit pixels, rows top to bottom without padding: RGB (3 channels) for
// opaque images, RGBA (4) otherwise.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 4;
  std::vector<std::uint8_t> pixels;

  std::size_t stride() const { return std::size_t{width} * channels; }
};

// The largest image or sheet the host agrees to hold in memory, in pixels.
// Generous for any camera or scanner, small enough that a hostile header or an
// absurd paper size is refused before anything is allocated.
constexpr std::uint64_t kMaxPixels = 200'000'000;

}  // namespace lumora::printing
