#pragma once
// What a file's name says about it: its extension and MIME type.
#include <string_view>

namespace lumora::photos {

// The part after the last full stop; empty when there is none or when the
// only full stop starts the name (".png" is a hidden name, not a PNG).
std::string_view extension_of(std::string_view name);

// jpg, jpeg or png in any ASCII letter case.
bool is_image_name(std::string_view name);

// "image/png", "image/jpeg" or "application/octet-stream".
std::string_view mime_type_for(std::string_view path);

}  // namespace lumora::photos
