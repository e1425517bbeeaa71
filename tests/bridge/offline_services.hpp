#pragma once
// Services for the command layer's tests: vendor commands answer a fixed text
// at once instead of touching the network.
#include "platform/services.hpp"

namespace lumora::bridge {

inline platform::Services offline_services() {
  platform::Services s;
  s.settings.vendorBaseUrl = "https://vendor.test";
  s.settings.vendorBaseUrlError = "vendor service not configured";
  return s;
}

}  // namespace lumora::bridge
