#include "photos/commands.hpp"
#include "photos/image_names.hpp"
#include "platform/files.hpp"
#include "support/base64.hpp"

namespace lumora::photos {

Result<Json> read_image_as_data_url(const std::string& path) {
  auto bytes = platform::read_file(path);
  if (!bytes) return Error{bytes.error()};
  const std::string_view mime = mime_type_for(path);
  std::string url;
  url.reserve(5 + mime.size() + 8 + (bytes->size() + 2) / 3 * 4);
  url += "data:";
  url += mime;
  url += ";base64,";
  base64_append(url, {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  return Json(std::move(url));
}

}  // namespace lumora::photos
