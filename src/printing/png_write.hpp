#pragma once
#include <cstdint>
#include <filesystem>

#include "printing/image.hpp"
#include "support/result.hpp"

namespace lumora::printing {

// Writes the rows as an 8-bit RGBA PNG recording 300 pixels per inch,
// creating or replacing `path`.
Result<void> write_png(const RowSource& image, const std::filesystem::path& path);
Result<void> write_png(const Image& image, const std::filesystem::path& path);

}  // namespace lumora::printing
