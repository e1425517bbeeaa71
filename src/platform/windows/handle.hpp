#pragma once
// A kernel handle closed when it goes out of scope. Either of the Windows
// API's two "no handle" values (null, INVALID_HANDLE_VALUE) is left alone.
#include <windows.h>

namespace lumora::platform::windows {

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace lumora::platform::windows
