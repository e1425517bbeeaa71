#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/print_services.hpp"
#include "platform/secret_store.hpp"

namespace lumora::platform {
std::unique_ptr<PrintServices> make_cups_print_services();

// The IPP job attributes that carry `options` to a CUPS queue, in the order
// they are sent.
std::vector<std::pair<std::string, std::string>> cups_job_attributes(const PrintJobOptions& options);

// The grey choice of a PPD's ColorModel option (Gray, Grey, Grayscale, Mono,
// ... in any letter case), the first one listed; "" when it has none.
std::string grey_color_model(std::string_view ppd);
}  // namespace lumora::platform
