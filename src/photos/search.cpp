/*
 * Walks a folder tree and collects image files whose names contain the query, ignoring letter
 * case.
 */
#include <cstddef>

#include "photos/commands.hpp"
#include "photos/image_names.hpp"
#include "platform/files.hpp"
#include "platform/unicode.hpp"

namespace lumora::photos {
namespace {
constexpr std::size_t kMaxResults = 100;
}

Result<Json> search_images(const std::string& folder, const std::string& query) {
  const std::string needle = platform::to_lower_full(query);
  Json results = Json::array();
  platform::walk_tree(folder, [&](std::string_view path, std::string_view name, platform::EntryKind kind) {
    if (kind != platform::EntryKind::File) return true;
    // Tested before the name, so the visitor returns false at the first file after the hundredth
    // match.
    if (results.size() >= kMaxResults) return false;
    if (!is_image_name(name)) return true;
    // The name goes into the JSON unchanged and so must be valid UTF-8; the path may hold bad
    // bytes from a parent folder, hence utf8_lossy below.
    if (!platform::is_valid_utf8(name)) return true;
    if (!needle.empty() && platform::to_lower_full(name).find(needle) == std::string::npos) return true;
    Json record = Json::object();
    record["name"] = std::string(name);
    record["path"] = platform::utf8_lossy(path);
    results.push_back(std::move(record));
    return true;
  });
  return results;
}

}  // namespace lumora::photos
