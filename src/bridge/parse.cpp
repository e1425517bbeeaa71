#include "bridge/parse.hpp"

#include <simdjson.h>

#include <cstring>

#include "support/big_buffer.hpp"

namespace lumora::bridge {
namespace {

Json convert(simdjson::dom::element e) {
  switch (e.type()) {
    case simdjson::dom::element_type::OBJECT: {
      Json out = Json::object();
      for (auto field : simdjson::dom::object(e)) {
        // Later duplicates replace earlier ones, as the general parser does.
        out[std::string(field.key)] = convert(field.value);
      }
      return out;
    }
    case simdjson::dom::element_type::ARRAY: {
      Json out = Json::array();
      for (auto item : simdjson::dom::array(e)) out.push_back(convert(item));
      return out;
    }
    case simdjson::dom::element_type::STRING: {
      const std::string_view text(e);
      std::string copy;
      resize_fresh(copy, text.size());
      std::memcpy(copy.data(), text.data(), text.size());
      return Json(std::move(copy));
    }
    case simdjson::dom::element_type::INT64: return Json(int64_t(e));
    case simdjson::dom::element_type::UINT64: return Json(uint64_t(e));
    case simdjson::dom::element_type::DOUBLE: return Json(double(e));
    case simdjson::dom::element_type::BOOL: return Json(bool(e));
    case simdjson::dom::element_type::NULL_VALUE: return Json(nullptr);
  }
  return Json(nullptr);
}

}  // namespace

std::size_t parse_padding() { return simdjson::SIMDJSON_PADDING; }

std::optional<Json> parse_json(std::string_view text) {
  std::string copy(text);
  return parse_json_in_place(copy);
}

std::optional<Json> parse_json_in_place(std::string& text) {
  if (text.capacity() < text.size() + simdjson::SIMDJSON_PADDING) text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size(), false).get(root) != simdjson::SUCCESS) return std::nullopt;
  return convert(root);
}

}  // namespace lumora::bridge
