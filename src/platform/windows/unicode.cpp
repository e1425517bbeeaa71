// UTF-8 helpers on Windows. The system ships no ICU that every supported
// Windows (and Wine) has, so case mapping comes from LCMapStringEx with the
// invariant locale, which maps one UTF-16 unit at a time; the two places
// where the root locale's full mapping differs from that (capital I with dot
// above, and the final form of capital sigma) are added here. The UTF-8
// decoding below is the well-formed byte table of the Unicode standard, with
// one U+FFFD per maximal ill-formed subpart, as ICU and browsers replace.
#include "platform/unicode.hpp"

#include <windows.h>

#include <cstdint>

#include "platform/windows/text.hpp"

namespace lumora::platform {
namespace {

constexpr char32_t kIllFormed = 0xFFFFFFFF;

// Decodes one character at `i`, advancing `i` past it, or past the maximal
// ill-formed subpart (returning kIllFormed).
char32_t next_char(std::string_view s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i++);
  if (lead < 0x80) return lead;
  int extra;
  char32_t c;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    c = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return kIllFormed;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return kIllFormed;
    const unsigned char t = b(i);
    if (t < (k == 0 ? lo : 0x80) || t > (k == 0 ? hi : 0xBF)) return kIllFormed;
    c = (c << 6) | (t & 0x3F);
    ++i;
  }
  return c;
}

// The White_Space property (stable since Unicode 6.0).
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::wstring map_case(std::wstring_view text, DWORD how) {
  if (text.empty()) return {};
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, how, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr, 0);
  if (n <= 0) return std::wstring(text);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, how, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr,
                0);
  return out;
}

// Letters that have a case, and the characters a word's case looks through
// (apostrophes, full stops, combining marks), for the final-sigma rule.
bool is_cased(wchar_t c) {
  const std::wstring_view one(&c, 1);
  return map_case(one, LCMAP_LOWERCASE) != one || map_case(one, LCMAP_UPPERCASE) != one;
}

bool is_case_ignorable(wchar_t c) {
  if (std::wstring_view(L"'.:^`\u00A8\u00AD\u00AF\u00B4\u00B7\u00B8\u2018\u2019\u2024\u2027").find(c) !=
      std::wstring_view::npos) {
    return true;
  }
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE3, &c, 1, &type) && (type & C3_NONSPACING);
}

bool sigma_is_final(std::wstring_view text, std::size_t at) {
  std::size_t i = at;
  bool cased_before = false;
  while (i > 0) {
    const wchar_t c = text[--i];
    if (is_case_ignorable(c)) continue;
    cased_before = is_cased(c);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t j = at + 1; j < text.size(); ++j) {
    if (is_case_ignorable(text[j])) continue;
    return !is_cased(text[j]);
  }
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (next_char(bytes, i) == kIllFormed) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    if (next_char(bytes, i) == kIllFormed)
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes.substr(start, i - start));
  }
  return out;
}

std::string to_lower_full(std::string_view text) {
  const std::wstring wide = windows::widen(text);
  std::wstring lower = map_case(wide, LCMAP_LOWERCASE);
  if (lower.size() != wide.size()) return windows::narrow(lower);
  std::wstring out;
  out.reserve(lower.size() + 4);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == L'\u0130') {
      out += L"i\u0307";
    } else if (wide[i] == L'\u03A3') {
      out += sigma_is_final(wide, i) ? L'\u03C2' : L'\u03C3';
    } else {
      out += lower[i];
    }
  }
  return windows::narrow(out);
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const char32_t c = next_char(text, next);
    if (c == kIllFormed || !is_white_space(c)) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character: continuation bytes are 10xxxxxx.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    std::size_t next = start;
    const char32_t c = next_char(text, next);
    if (next != end || c == kIllFormed || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace lumora::platform
