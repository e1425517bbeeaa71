#pragma once
#include <nlohmann/json.hpp>

namespace lumora {
// Keys keep the order they were written in: replies and saved texts are
// compared byte for byte by peers.
using Json = nlohmann::ordered_json;
}  // namespace lumora
