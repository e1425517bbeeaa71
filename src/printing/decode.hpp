#pragma once
// Decoding an image file's bytes, with the format recognised from the content.
#include <cstdint>
#include <span>

#include "printing/image.hpp"
#include "support/result.hpp"

namespace lumora::printing {

enum class ImageFormat { Png, Jpeg };

struct ImageInfo {
  ImageFormat format;
  // As displayed: after the EXIF orientation is applied.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // EXIF orientation 1..8 (JPEG only; 1 when absent).
  int orientation = 1;
};

// Reads the header only; refuses unknown formats and images over kMaxPixels.
Result<ImageInfo> probe_image(std::span<const std::uint8_t> bytes);

// Decodes upright (EXIF orientation applied). When `min_width`/`min_height`
// are set, a JPEG may be decoded at a reduced DCT scale that still keeps at
// least that many pixels in each displayed direction: enough for a later
// resampling to that size, at a fraction of the decoding time and memory.
Result<Image> decode_image(std::span<const std::uint8_t> bytes, std::uint32_t min_width = 0,
                           std::uint32_t min_height = 0);

// The EXIF orientation of a JPEG (1..8), 1 when it has none.
int jpeg_orientation(std::span<const std::uint8_t> bytes);

// `image` turned upright from EXIF orientation `orientation`.
Image apply_orientation(Image image, int orientation);

}  // namespace lumora::printing
