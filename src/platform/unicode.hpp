#pragma once
// UTF-8 helpers shared by the file walk, the printer list and the token store.
// Each platform answers them from its own Unicode tables: ICU on Linux, the
// system's national-language functions on Windows.
#include <string>
#include <string_view>

namespace lumora::platform {

bool is_valid_utf8(std::string_view bytes);

// Every ill-formed sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The full Unicode lower-case mapping (one character may become several, and
// a capital sigma becomes final or medial by its context). `text` must be
// valid UTF-8.
std::string to_lower_full(std::string_view text);

// `text` without leading and trailing characters of the White_Space property.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace lumora::platform
