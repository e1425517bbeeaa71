/*
 * Cuts the base64 payload out of a data URL and, when asked, decodes it to an image; the first
 * failing step's error is returned.
 */
#include "printing/data_url.hpp"

#include "printing/decode.hpp"
#include "support/base64.hpp"

namespace lumora::printing {

Result<std::vector<std::uint8_t>> data_url_bytes(std::string_view url) {
  const auto comma = url.find(',');
  if (comma == std::string_view::npos) return fail("invalid data url");
  std::string_view piece = url.substr(comma + 1);
  // A second comma ends the payload: "a,b,c" yields "b". The text before the first is not checked.
  if (const auto next = piece.find(','); next != std::string_view::npos) piece = piece.substr(0, next);
  return base64_decode(piece);
}

Result<Image> decode_data_url_image(std::string_view url, std::uint32_t min_width, std::uint32_t min_height) {
  auto bytes = data_url_bytes(url);
  if (!bytes) return Error{bytes.error()};
  return decode_image(*bytes, min_width, min_height);
}

}  // namespace lumora::printing
