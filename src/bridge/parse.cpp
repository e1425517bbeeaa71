#include "bridge/parse.hpp"

#include <simdjson.h>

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
    case simdjson::dom::element_type::STRING: return Json(std::string(std::string_view(e)));
    case simdjson::dom::element_type::INT64: return Json(int64_t(e));
    case simdjson::dom::element_type::UINT64: return Json(uint64_t(e));
    case simdjson::dom::element_type::DOUBLE: return Json(double(e));
    case simdjson::dom::element_type::BOOL: return Json(bool(e));
    case simdjson::dom::element_type::NULL_VALUE: return Json(nullptr);
  }
  return Json(nullptr);
}

}  // namespace

std::optional<Json> parse_json(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  const simdjson::padded_string padded(text);
  if (parser.parse(padded).get(root) != simdjson::SUCCESS) return std::nullopt;
  return convert(root);
}

}  // namespace lumora::bridge
