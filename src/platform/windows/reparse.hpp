#pragma once
// How the folder walk tells links from other reparse points.
#include <windows.h>

#include "platform/files.hpp"

namespace lumora::platform::windows {

// Symbolic links and junctions are links: never entered, never reported.
// Every other reparse point (a cloud-synchronised or deduplicated file, say)
// is the ordinary file or folder it stands for.
EntryKind entry_kind(DWORD attributes, DWORD reparse_tag);

}  // namespace lumora::platform::windows
