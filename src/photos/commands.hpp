#pragma once
#include <string>

#include "support/json.hpp"
#include "support/result.hpp"

namespace lumora::photos {

// Image files below `folder` whose names contain `query`: [{name, path}], at most 100.
Result<Json> search_images(const std::string& folder, const std::string& query);

// The file as a data URL, MIME type by extension.
Result<Json> read_image_as_data_url(const std::string& path);

}  // namespace lumora::photos
