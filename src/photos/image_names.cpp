/*
 * Judges files by their names alone and never opens them. The extension is cut out as a view into
 * the caller's string, so it lives no longer than that string. is_image_name expects a bare name,
 * while mime_type_for accepts a path.
 */
#include "photos/image_names.hpp"

#include <algorithm>
#include <cctype>

#include "platform/files.hpp"

namespace lumora::photos {
namespace {

// `lower` must already be lower case, since only `a` is folded. The size test comes first so that
// std::equal cannot read past the end of `lower`.
bool equals_ascii_nocase(std::string_view a, std::string_view lower) {
  return a.size() == lower.size() && std::equal(a.begin(), a.end(), lower.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x) == y;
         });
}

}  // namespace

std::string_view extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool is_image_name(std::string_view name) {
  const auto ext = extension_of(name);
  return equals_ascii_nocase(ext, "jpg") || equals_ascii_nocase(ext, "jpeg") || equals_ascii_nocase(ext, "png");
}

std::string_view mime_type_for(std::string_view path) {
  // The extension belongs to the last path component only.
  const auto ext = extension_of(platform::file_name_of(path));
  if (equals_ascii_nocase(ext, "png")) return "image/png";
  if (equals_ascii_nocase(ext, "jpg") || equals_ascii_nocase(ext, "jpeg")) return "image/jpeg";
  return "application/octet-stream";
}

}  // namespace lumora::photos
