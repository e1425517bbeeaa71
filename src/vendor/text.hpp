#pragma once
// Text helpers of the vendor commands.
#include <string>
#include <string_view>

namespace lumora::vendor {

// The body as UTF-8 text: every invalid sequence becomes U+FFFD, as a text
// decoder would give it, so a stray byte inside a JSON string does not make
// the whole answer unreadable.
std::string utf8_lossy(std::string_view bytes);

// Unicode lower case (locale independent).
std::string to_lower(std::string_view utf8);

// True when the text is empty or holds only white space.
bool is_blank(std::string_view utf8);

// The text with every character a Windows file name cannot hold (\ / : * ? " < > |
// and control characters) replaced by '_', so that it cannot leave the folder.
std::string file_name_safe(std::string_view utf8);

}  // namespace lumora::vendor
