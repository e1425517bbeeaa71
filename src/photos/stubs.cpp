/*
 * Both commands ignore their arguments and fail with a text that names the command.
 */
#include "photos/commands.hpp"
namespace lumora::photos {
Result<Json> search_images(const std::string&, const std::string&) { return fail("search_images is not available yet"); }
Result<Json> read_image_as_data_url(const std::string&) { return fail("read_image_as_data_url is not available yet"); }
}  // namespace lumora::photos
