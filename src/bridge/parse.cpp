/*
 * Turns argument text into the host's JSON values in up to two passes. The fast pass parses the
 * text and convert copies the resulting tree out of the parser's memory. If the fast parser
 * refuses the text, LenientReader walks it again from the start, with one cursor that its methods
 * share and move forward. A false from any of them means broken grammar and ends the reading with
 * nullopt. A well-formed value that cannot be held becomes a binary marker instead, which
 * unreadable_value later turns back into a kind and a detail.
 */
#include "bridge/parse.hpp"

#include <simdjson.h>

#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/unicode.hpp"
#include "support/big_buffer.hpp"

namespace lumora::bridge {
namespace {

// Copies recursively, because the element and its string views point into memory owned by the
// parser, which parse_json_in_place destroys on return.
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
      return copy;
    }
    case simdjson::dom::element_type::INT64: return int64_t(e);
    // The parser reports this type only for integers above the signed 64-bit maximum; smaller ones
    // arrive as INT64.
    case simdjson::dom::element_type::UINT64: return uint64_t(e);
    case simdjson::dom::element_type::DOUBLE: return double(e);
    case simdjson::dom::element_type::BOOL: return bool(e);
    case simdjson::dom::element_type::NULL_VALUE: return nullptr;
  }
  return nullptr;
}

// JSON text has no binary type, so a binary value cannot be mistaken for something the page sent.
// The kind travels as the subtype and the detail as the bytes; unreadable_value relies on this
// layout.
Json marker(UnreadableValue::Kind kind, std::string_view detail) {
  std::vector<std::uint8_t> bytes(detail.begin(), detail.end());
  return Json::binary(std::move(bytes), static_cast<std::uint8_t>(kind));
}

// The second reading, for text the fast parser refused. simdjson, like every
// JSON library at hand, stops at the first value it cannot hold and says
// nothing of where that value stood; this reader checks the same grammar,
// builds the same values and puts a marker where a value cannot be held, so
// the error can name the argument. It runs only on refused text.
class LenientReader {
 public:
  explicit LenientReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  std::optional<Json> record() {
    skip_space();
    // Only an object is read here, since a marker needs a key to be reported under; refused text
    // that starts with an array or a plain value gives nullopt.
    if (p_ == end_ || *p_ != '{') return std::nullopt;
    Json out;
    if (!value(out, 0)) return std::nullopt;
    skip_space();
    // Anything but white space after the closing brace makes the whole text invalid.
    if (p_ != end_) return std::nullopt;
    return out;
  }

 private:
  // The fast parser's own nesting limit.
  static constexpr int kMaxDepth = 1024;

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  bool take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool word(std::string_view w) {
    // The length is compared first, so the view never reaches past the end of the text.
    if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }

  // Reads one value at the cursor. `depth` counts the containers already open: the outermost
  // object gets 1, so 1024 nested levels pass and the next one is refused.
  bool value(Json& out, int depth) {
    skip_space();
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string text;
        std::string fault;
        if (!string(text, fault)) return false;
        out = fault.empty() ? Json(std::move(text)) : marker(UnreadableValue::Kind::BadText, fault);
        return true;
      }
      // Assigning before the word is checked does no harm: a false return makes every caller up to
      // record discard what was built.
      case 't': out = true; return word("true");
      case 'f': out = false; return word("false");
      case 'n': out = nullptr; return word("null");
      default: return number(out);
    }
  }

  bool object(Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    out = Json::object();
    skip_space();
    if (take('}')) return true;
    for (;;) {
      skip_space();
      std::string key;
      std::string fault;
      if (p_ == end_ || *p_ != '"' || !string(key, fault)) return false;
      skip_space();
      if (!take(':')) return false;
      Json item;
      // The value is read even when the key is faulty, because the cursor must move past it and
      // its grammar still counts.
      if (!value(item, depth)) return false;
      // A key that is no text cannot be asked for: the member is dropped.
      if (fault.empty()) out[key] = std::move(item);
      skip_space();
      if (take('}')) return true;
      // After a comma the loop demands another key, so a trailing comma as in {"a":1,} is refused.
      if (!take(',')) return false;
    }
  }

  bool array(Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    out = Json::array();
    skip_space();
    if (take(']')) return true;
    for (;;) {
      Json item;
      if (!value(item, depth)) return false;
      out.push_back(std::move(item));
      skip_space();
      if (take(']')) return true;
      if (!take(',')) return false;
    }
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Reads four hex digits into one UTF-16 unit, most significant first: 00e9 gives 14 * 16 + 9 =
  // 233. The cursor moves only on success.
  bool hex4(unsigned& unit) {
    if (end_ - p_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex(p_[i]);
      if (h < 0) return false;
      unit = unit * 16 + static_cast<unsigned>(h);
    }
    p_ += 4;
    return true;
  }
  static void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // False on a grammar fault; a text the host cannot hold sets `fault`.
  bool string(std::string& out, std::string& fault) {
    // Steps over the opening quote, which the callers have already seen.
    ++p_;
    for (;;) {
      // Plain characters are appended as one run up to the next quote, backslash or control
      // character, not one at a time.
      const char* run = p_;
      while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
      out.append(run, p_);
      // An unescaped control character is a grammar fault, just like a missing closing quote.
      if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
      if (*p_++ == '"') break;
      if (p_ == end_) return false;
      const char e = *p_++;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          // Points back at the backslash, so that the six characters of the escape can be quoted
          // in the fault text.
          const char* escape = p_ - 2;
          unsigned unit = 0;
          if (!hex4(unit)) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
            const char* low_at = p_;
            p_ += 2;
            unsigned low = 0;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
              break;
            }
            p_ = low_at;  // the next escape is read on its own
          }
          if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Only the first fault is kept. Reading goes on to the closing quote, since a later
            // grammar fault must still refuse the whole text.
            if (fault.empty()) fault = "string with a lone surrogate `" + std::string(escape, 6) + "`";
            break;
          }
          append_utf8(out, unit);
          break;
        }
        default: return false;
      }
    }
    // Raw bytes were copied unchecked, so the finished text is checked once here; an earlier
    // surrogate fault takes precedence.
    if (fault.empty() && !platform::is_valid_utf8(out)) fault = "string that is not valid UTF-8";
    return true;
  }

  bool number(Json& out) {
    const char* start = p_;
    take('-');
    // A leading zero stands alone: for 01 this reads 0 and leaves the 1, which the caller then
    // refuses because it expects a comma or a closing bracket.
    if (!take('0')) {
      if (p_ == end_ || *p_ < '1' || *p_ > '9') return false;
      digits();
    }
    bool integral = true;
    if (take('.')) {
      integral = false;
      if (!digits()) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      // An exponent makes the number floating-point even if it is whole: 1e2 becomes 100.0.
      integral = false;
      ++p_;
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    const std::string_view text(start, static_cast<std::size_t>(p_ - start));
    if (integral) {
      std::int64_t i = 0;
      std::uint64_t u = 0;
      // Signed is tried first, then unsigned: 9223372036854775808 fits only the latter, while
      // 18446744073709551616 fits neither and becomes a marker holding its digits.
      if (std::from_chars(text.data(), text.data() + text.size(), i).ec == std::errc{}) {
        out = i;
      } else if (text[0] != '-' && std::from_chars(text.data(), text.data() + text.size(), u).ec == std::errc{}) {
        out = u;
      } else {
        out = marker(UnreadableValue::Kind::BigInteger, text);
      }
      return true;
    }
    double d = 0;
    // The grammar was checked above, so a failure here concerns the range, as with 1e400.
    if (std::from_chars(text.data(), text.data() + text.size(), d).ec == std::errc{}) {
      out = d;
    } else {
      out = marker(UnreadableValue::Kind::NumberOutOfRange, text);
    }
    return true;
  }
  // Moves past a run of digits; false when there was none, which is how 1. and 1e are refused.
  bool digits() {
    const char* start = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

std::optional<UnreadableValue> unreadable_value(const Json& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& b = value.get_binary();
  // BadText has to remain the last kind, as it is the upper bound for a valid subtype.
  if (!b.has_subtype() || b.subtype() > static_cast<std::uint8_t>(UnreadableValue::Kind::BadText)) return std::nullopt;
  return UnreadableValue{static_cast<UnreadableValue::Kind>(b.subtype()), std::string(b.begin(), b.end())};
}

std::optional<Json> parse_record_leniently(std::string_view text) { return LenientReader(text).record(); }

std::size_t parse_padding() { return simdjson::SIMDJSON_PADDING; }

std::optional<Json> parse_json(std::string_view text) {
  // The in-place version needs a string it may grow, so a view is copied first.
  std::string copy(text);
  return parse_json_in_place(copy);
}

std::optional<Json> parse_json_in_place(std::string& text) {
  // Growing may move the text, so pointers and views into it do not survive this call; its size
  // and content stay the same.
  if (text.capacity() < text.size() + simdjson::SIMDJSON_PADDING)
    text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  // The false tells the parser not to make its own padded copy, which is why the spare capacity
  // must exist by now.
  if (parser.parse(text.data(), text.size(), false).get(root) != simdjson::SUCCESS) {
    return LenientReader(text).record();
  }
  return convert(root);
}

}  // namespace lumora::bridge
