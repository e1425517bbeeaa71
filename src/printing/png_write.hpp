#pragma once
#include <cstdint>
#include <filesystem>

#include "printing/image.hpp"
#include "support/result.hpp"

namespace lumora::printing {

enum class PngColor {
  Rgba,  // 8-bit RGBA
  Grey,  // 8-bit grey: each pixel's luma, alpha dropped (for opaque rows)
};

// Writes the rows as an 8-bit PNG of `color` recording 300 pixels per inch,
// creating or replacing `path`.
Result<void> write_png(const RowSource& image, const std::filesystem::path& path, PngColor color = PngColor::Rgba);
Result<void> write_png(const Image& image, const std::filesystem::path& path);

}  // namespace lumora::printing
