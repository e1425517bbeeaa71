#include "bridge/args.hpp"

#include <cmath>
#include <limits>

namespace lumora::bridge {

std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::array: return "a sequence";
    case Json::value_t::object: return "a map";
    default: return "an unknown value";
  }
}

Json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

Error ArgReader::missing(std::string_view key) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
              "`: command " + std::string(command_) + " missing required key " + std::string(key));
}

Error ArgReader::mismatch(std::string_view key, const Json& found, std::string_view expected) const {
  const bool wrong_kind = !(found.is_number() && expected.find("integer") != std::string_view::npos);
  return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " +
              (wrong_kind ? "invalid type: " : "invalid value: ") + describe_json(found) + ", expected " +
              std::string(expected));
}

Result<std::string> ArgReader::text(std::string_view key) const {
  Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_string()) return mismatch(key, *v, "a string");
  return std::move(v->get_ref<std::string&>());
}

Result<double> ArgReader::number(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_number()) return mismatch(key, *v, "a number");
  return v->get<double>();
}

Result<std::optional<double>> ArgReader::optional_number(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<double>{};
  if (!v->is_number()) return mismatch(key, *v, "a number or null");
  return std::optional<double>{v->get<double>()};
}

Result<std::uint32_t> ArgReader::count(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  constexpr std::string_view expected = "an integer from 0 to 4294967295";
  if (v->is_number_unsigned()) {
    const auto n = v->get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max()) return mismatch(key, *v, expected);
    return static_cast<std::uint32_t>(n);
  }
  if (v->is_number_integer()) {
    const auto n = v->get<std::int64_t>();
    if (n < 0 || n > std::numeric_limits<std::uint32_t>::max()) return mismatch(key, *v, expected);
    return static_cast<std::uint32_t>(n);
  }
  return mismatch(key, *v, expected);
}

Result<std::int64_t> ArgReader::integer(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  constexpr std::string_view expected = "an integer from -9223372036854775808 to 9223372036854775807";
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    const auto n = v->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return mismatch(key, *v, expected);
    return static_cast<std::int64_t>(n);
  }
  return mismatch(key, *v, expected);
}

}  // namespace lumora::bridge
