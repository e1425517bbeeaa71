#pragma once
// The page's data URLs: "data:", a MIME type, ";base64," and the file's bytes.
#include <cstdint>
#include <string_view>
#include <vector>

#include "printing/image.hpp"
#include "support/result.hpp"

namespace lumora::printing {

// The bytes of the second comma-separated piece, strictly Base64-decoded.
// What stands before the first comma (the MIME type) is not looked at.
Result<std::vector<std::uint8_t>> data_url_bytes(std::string_view url);

// data_url_bytes, then the image decoded by its content. `min_width` and
// `min_height` are as for decode_image.
Result<Image> decode_data_url_image(std::string_view url, std::uint32_t min_width = 0, std::uint32_t min_height = 0);

}  // namespace lumora::printing
