#pragma once
// How a shell operation reads the page's arguments. The page's dialog calls
// pass loosely shaped objects (an `options` member that may be missing), so a
// missing or mistyped member means "not given", never an error.
#include <string>

#include "support/json.hpp"

namespace lumora::shell {

inline std::string text_arg(const Json& args, const char* key) {
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

inline const Json& options_of(const Json& args) {
  static const Json empty = Json::object();
  if (!args.is_object()) return empty;
  auto it = args.find("options");
  return it != args.end() && it->is_object() ? *it : empty;
}

inline bool flag(const Json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace lumora::shell
