#pragma once
#include <cstdint>
#include <string>

#include "support/json.hpp"
#include "support/result.hpp"

namespace lumora::photos {

// Image files below `folder` whose names contain `query`: [{name, path}], at most 100.
Result<Json> search_images(const std::string& folder, const std::string& query);

// The file as a data URL, MIME type by extension.
Result<Json> read_image_as_data_url(const std::string& path);

// {dataUrl, width, height}: the photo upright and no larger than `maxSide`
// (16 to 4096) on its longer side, with the original's upright size.
Result<Json> read_image_thumbnail(const std::string& path, std::uint32_t maxSide);

}  // namespace lumora::photos
