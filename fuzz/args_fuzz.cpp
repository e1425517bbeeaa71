// libFuzzer target for the page's argument record: the fast parser, the
// second reading that names the key of a value the host cannot hold, and
// every argument reader over every key.
//
// Besides not crashing, the two readings must agree: an object the fast
// parser reads is read by the second reading too, to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/args.hpp"
#include "bridge/parse.hpp"

using lumora::Json;
using namespace lumora::bridge;

namespace {

bool has_marker(const Json& v) {
  if (unreadable_value(v)) return true;
  if (v.is_structured()) {
    for (const auto& item : v) {
      if (has_marker(item)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_json(text);
  if (!parsed) return 0;

  if (parsed->is_object() && !has_marker(*parsed)) {
    const auto second = parse_record_leniently(text);
    if (!second || (!has_marker(*second) && *second != *parsed)) std::abort();
  }

  // Every reader on every key, on a copy each time: text is moved out.
  std::vector<std::string> keys;
  if (parsed->is_object()) {
    for (const auto& [key, value] : parsed->items()) keys.push_back(key);
  }
  keys.push_back("absent");
  for (const auto& key : keys) {
    Json args = *parsed;
    const ArgReader r("fuzz", args);
    (void)r.number(key);
    (void)r.optional_number(key);
    (void)r.count(key);
    (void)r.integer(key);
    (void)r.optional_boolean(key);
    // A rectangle comes back whole, inside what a pixel position holds.
    auto rect = r.optional_rect(key);
    if (!rect && rect.error().find(key) == std::string::npos) std::abort();
    if (rect && *rect && ((*rect)->width == 0 || (*rect)->height == 0)) std::abort();
    auto t = r.text(key);
    if (!t && t.error().find(key) == std::string::npos) std::abort();  // the error names the key
  }
  return 0;
}
