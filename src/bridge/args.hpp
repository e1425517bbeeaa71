#pragma once
// Decoding of command arguments by key, with the error texts the page shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/result.hpp"

namespace lumora::bridge {

// A rectangle of whole pixels, e.g. the part of a photo to print.
struct PixelRect {
  std::uint32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
};

class ArgReader {
 public:
  // Text arguments are moved out of `args`: a data URL is tens of megabytes.
  ArgReader(std::string_view command, Json& args) : command_(command), args_(args) {}

  Result<std::string> text(std::string_view key) const;
  // Missing or null: none.
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<std::optional<double>> optional_number(std::string_view key) const;
  Result<std::uint32_t> count(std::string_view key) const;
  Result<std::int64_t> integer(std::string_view key) const;
  // Missing or null: false.
  Result<bool> optional_boolean(std::string_view key) const;
  // Missing or null: none. Otherwise a map of whole numbers `x`, `y` (from 0)
  // and `width`, `height` (from 1); other keys are ignored.
  Result<std::optional<PixelRect>> optional_rect(std::string_view key) const;

 private:
  Json* find(std::string_view key) const;
  Error missing(std::string_view key) const;
  Error mismatch(std::string_view key, const Json& found, std::string_view expected) const;

  std::string_view command_;
  Json& args_;
};

// How a JSON value is described in a mismatch reason, e.g. `string "abc"`.
std::string describe_json(const Json& value);

}  // namespace lumora::bridge
