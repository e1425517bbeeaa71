#pragma once
// UTF-8 <-> UTF-16 at the edge of the Windows API.
#include <string>
#include <string_view>

namespace lumora::platform::windows {

std::wstring widen(std::string_view utf8);

// Unpaired surrogates, which Windows names may hold, are kept as their
// three-byte forms: the result is then not valid UTF-8, so callers can tell
// such names apart and replace them as they must.
std::string narrow(std::wstring_view utf16);

}  // namespace lumora::platform::windows
