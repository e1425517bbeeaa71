#pragma once
// The shell operations of the Windows window: the same names and replies as
// src/shell/shell_ops.hpp, with the system's own dialogs.
#include <windows.h>

#include <string>

#include "bridge/dispatcher.hpp"

namespace lumora::shell {

// True for the names run_shell_operation answers.
bool is_shell_operation(const std::string& name);

// Runs a granted operation on the window's thread; `reply` gets called once.
// False (and `reply` not called) for any other name.
bool run_shell_operation(HWND parent, const std::string& name, const Json& args, const bridge::ReplyFn& reply);

// Hands a web, mail or phone address to the system's handler; false when it
// is no such address or nothing took it.
bool open_external(const std::string& url);

}  // namespace lumora::shell
