#pragma once
#include <memory>

#include "platform/print_services.hpp"
#include "platform/secret_store.hpp"

namespace lumora::platform {
std::unique_ptr<PrintServices> make_cups_print_services();
}  // namespace lumora::platform
