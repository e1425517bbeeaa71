/*
 * Reads a file whole and returns it as a base64 data URL without decoding it; the MIME type
 * follows the name alone, so a PNG named "a.jpg" is labelled image/jpeg.
 */
#include "photos/commands.hpp"
#include "photos/image_names.hpp"
#include "platform/files.hpp"
#include "support/base64.hpp"

namespace lumora::photos {

Result<Json> read_image_as_data_url(const std::string& path) {
  auto file = platform::read_file(path);
  if (!file) return Error{file.error()};
  const std::string_view bytes = *file;
  std::string url = "data:";
  url += mime_type_for(path);
  url += ";base64,";
  base64_append(url, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return Json(std::move(url));
}

}  // namespace lumora::photos
