#pragma once
#include <optional>
#include <string>

namespace lumora::online {

// The data URL's media type from the answer's Content-Type: the part before
// the first ';', trimmed; image/png when the header is missing or holds bytes
// other than visible ASCII and tab.
std::string qr_media_type(const std::optional<std::string>& contentType);

}  // namespace lumora::online
