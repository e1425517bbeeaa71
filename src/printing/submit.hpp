#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services.hpp"
#include "printing/image.hpp"
#include "support/result.hpp"

namespace lumora::printing {

// The print file of one kind for this process: the temporary folder, the
// kind's prefix, the process ID and ".png".
std::filesystem::path print_file_path(std::string_view prefix);

// Writes `raster` to the kind's print file and has the print services print
// it on `printer` with `options`; returns once they have, with the job when
// the route made one it can follow. The file is left in place. Prints of one
// kind share their file, so they wait for one another. A monochrome job is
// written as a grey image.
Result<std::optional<platform::PrintJob>> submit_image_print(const platform::Services& services,
                                                             const RowSource& raster, std::string_view prefix,
                                                             const std::string& printer,
                                                             const platform::PrintJobOptions& options);
Result<std::optional<platform::PrintJob>> submit_image_print(const platform::Services& services, const Image& raster,
                                                             std::string_view prefix, const std::string& printer,
                                                             const platform::PrintJobOptions& options);

}  // namespace lumora::printing
