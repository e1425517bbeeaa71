/*
 * Turns the arguments of a page command into C++ values, or into an error text that names the
 * command and the key. A reader looks its key up, checks the JSON kind and range, and converts; a
 * required key that is absent and a value that does not suit each have their own error builder.
 * Values the host cannot hold arrive as markers that `unreadable_value` recognises, and they are
 * sorted into numbers and text so that the error can tell a wrong value from a wrong type. The
 * readers work on the caller's JSON object itself, and reading a text changes it.
 */
#include "bridge/args.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "bridge/parse.hpp"

namespace lumora::bridge {
namespace {

// Kept in 64 bits so that a value is compared with the limit before it is narrowed; the error text
// of a rectangle's member prints it too.
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

// Numbers as written can be any length; an error quotes the start.
std::string quoted_number(std::string_view text) {
  // A number of 40 characters is quoted whole; one of 41 is cut to its first 40 and followed by
  // `...`.
  constexpr std::size_t kMax = 40;
  return "`" + std::string(text.substr(0, kMax)) + (text.size() > kMax ? "...`" : "`");
}

// Both an integer too long for 64 bits and a number out of range count as numeric here, though
// neither is held as a JSON number. Only the marker for bad text does not.
bool is_numeric(const Json& v) {
  if (v.is_number()) return true;
  const auto u = unreadable_value(v);
  return u && u->kind != UnreadableValue::Kind::BadText;
}

bool is_text(const Json& v) {
  if (v.is_string()) return true;
  const auto u = unreadable_value(v);
  return u && u->kind == UnreadableValue::Kind::BadText;
}

// An integer beyond 64 bits is still a number to a floating-point argument.
std::optional<double> big_integer_as_double(const Json& v) {
  // Reads the digits kept in the marker, rounding to the nearest double: 18446744073709551616 (2
  // to the 64th) gives about 1.8e19. An integer of 400 digits is beyond a double, so the result is
  // none and the caller goes on to its ordinary kind check. A number already marked as out of
  // range is not tried again.
  const auto u = unreadable_value(v);
  if (!u || u->kind != UnreadableValue::Kind::BigInteger) return std::nullopt;
  double d = 0;
  const auto r = std::from_chars(u->detail.data(), u->detail.data() + u->detail.size(), d);
  if (r.ec != std::errc{} || !std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

std::string describe_json(const Json& v) {
  // Markers have to be looked for first: the switch on the JSON type below would describe the
  // marker's own form instead of what the page sent.
  if (const auto u = unreadable_value(v)) {
    switch (u->kind) {
      case UnreadableValue::Kind::BigInteger: return "integer " + quoted_number(u->detail);
      case UnreadableValue::Kind::NumberOutOfRange: return "out-of-range number " + quoted_number(u->detail);
      // For bad text the detail is already a full description, so it is used without quoting.
      case UnreadableValue::Kind::BadText: return u->detail;
    }
  }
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

// Gives a pointer that can be written through even though the method is const, because `args_` is
// a reference to the caller's object; the text readers need this to move strings out. Arguments
// that are not an object look like an absent key, so a required reader reports the key missing and
// an optional one returns its empty value.
Json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

Error ArgReader::missing(std::string_view key) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: command " +
              std::string(command_) + " missing required key " + std::string(key));
}

// The wording of `expected` decides between "invalid type" and "invalid value", so rewording it
// can change the verdict. For a count, 2.5 is an invalid value, since a number was found where the
// text says "integer", while "abc" is an invalid type. A text such as "a boolean or null" matches
// neither group, so any mismatch there is an invalid type.
Error ArgReader::mismatch(std::string_view key, const Json& found, std::string_view expected) const {
  // Right kind, wrong value: a number out of an integer's range, or a number
  // or text the host cannot hold at all.
  const bool numeric_expected =
      expected.find("integer") != std::string_view::npos || expected.find("number") != std::string_view::npos;
  const bool text_expected = expected.starts_with("a string");
  const bool wrong_kind = !((is_numeric(found) && numeric_expected) || (is_text(found) && text_expected));
  return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
              "`: " + (wrong_kind ? "invalid type: " : "invalid value: ") + describe_json(found) + ", expected " +
              std::string(expected));
}

Result<std::string> ArgReader::text(std::string_view key) const {
  Json* v = find(key);
  if (!v) return missing(key);
  if (!v->is_string()) return mismatch(key, *v, "a string");
  // The string is left moved-from in the arguments, so a key should be read as text only once; a
  // second read would still find a string, but not its contents.
  return std::move(v->get_ref<std::string&>());
}

Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) const {
  Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return mismatch(key, *v, "a string or null");
  return std::optional<std::string>{std::move(v->get_ref<std::string&>())};
}

Result<double> ArgReader::number(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return missing(key);
  // Has to come before the kind check, which would refuse the marker of a big integer even though
  // a double can hold its rounded value.
  if (const auto big = big_integer_as_double(*v)) return *big;
  if (!v->is_number()) return mismatch(key, *v, "a number");
  return v->get<double>();
}

Result<std::optional<double>> ArgReader::optional_number(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<double>{};
  if (const auto big = big_integer_as_double(*v)) return std::optional<double>{*big};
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
  // Unsigned values were dealt with above, so this branch sees signed ones: -1 is refused, and a
  // signed value that is not negative is accepted up to the same limit.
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
  // An unsigned value also answers yes to `is_number_integer`, hence the second test. Without it
  // 9223372036854775808 would be converted with no range check and come out negative.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    const auto n = v->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return mismatch(key, *v, expected);
    return static_cast<std::int64_t>(n);
  }
  return mismatch(key, *v, expected);
}

Result<bool> ArgReader::optional_boolean(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return false;
  if (!v->is_boolean()) return mismatch(key, *v, "a boolean or null");
  return v->get<bool>();
}

// The members are checked one by one in the order x, y, width, height, and the first bad one is
// the error. Whether the rectangle lies inside a photo is not decided here.
Result<std::optional<PixelRect>> ArgReader::optional_rect(std::string_view key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<PixelRect>{};
  if (!v->is_object()) return mismatch(key, *v, "a map of x, y, width and height in whole pixels, or null");
  const std::string prefix = "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: ";
  // A member is a whole number of pixels: 10.0 or 1e1 is refused, as is
  // anything a pixel position cannot hold.
  const auto member = [&](std::string_view name, std::uint64_t least) -> Result<std::uint32_t> {
    const auto it = v->find(name);
    if (it == v->end()) {
      return fail(prefix + std::string(key) + " missing required key " + std::string(name));
    }
    const std::string expected =
        "expected an integer from " + std::to_string(least) + " to " + std::to_string(kMaxCount);
    // Builds the error for a member that is present but unsuitable. For a key `crop`, an x of 10.0
    // gives "invalid value: crop.x is floating point `10.0`, expected an integer from 0 to
    // 4294967295"; an x of "10" gives "invalid type" instead.
    const auto refuse = [&] {
      const bool numeric = is_numeric(*it);
      return fail(prefix + (numeric ? "invalid value: " : "invalid type: ") + std::string(key) + "." +
                  std::string(name) + " is " + describe_json(*it) + ", " + expected);
    };
    std::uint64_t n = 0;
    if (it->is_number_unsigned()) {
      n = it->get<std::uint64_t>();
    } else if (it->is_number_integer()) {
      const auto i = it->get<std::int64_t>();
      if (i < 0) return refuse();
      n = static_cast<std::uint64_t>(i);
    } else {
      return refuse();
    }
    // The limit is checked before narrowing, as 4294967296 would otherwise become 0. `least` is 1
    // for width and height, so an empty rectangle is refused as well.
    if (n < least || n > kMaxCount) return refuse();
    return static_cast<std::uint32_t>(n);
  };
  auto x = member("x", 0);
  if (!x) return Error{x.error()};
  auto y = member("y", 0);
  if (!y) return Error{y.error()};
  auto width = member("width", 1);
  if (!width) return Error{width.error()};
  auto height = member("height", 1);
  if (!height) return Error{height.error()};
  const PixelRect rect{*x, *y, *width, *height};
  return std::optional<PixelRect>{rect};
}

}  // namespace lumora::bridge
