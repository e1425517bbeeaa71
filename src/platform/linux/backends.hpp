#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/print_services.hpp"
#include "platform/secret_store.hpp"

namespace lumora::platform {
std::unique_ptr<PrintServices> make_cups_print_services();

// The IPP job attributes that carry `options` to a CUPS queue, in the order
// they are sent.
std::vector<std::pair<std::string, std::string>> cups_job_attributes(const PrintJobOptions& options);
}  // namespace lumora::platform
