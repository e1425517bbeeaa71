#pragma once
// The few shell operations the page may call besides its commands: the
// message box and the open/save dialogs, and opening web, mail and phone
// addresses or revealing a file. Anything else is refused.
#include <string>

#include "bridge/dispatcher.hpp"

// GTK's own declaration, so that this header needs no GTK headers.
typedef struct _GtkWindow GtkWindow;  // NOLINT(modernize-use-using,bugprone-reserved-identifier)

namespace lumora::shell {

// True when `name` is one of the granted operations; `reply` then gets called once.
bool run_shell_operation(GtkWindow* parent, const std::string& name, const Json& args, bridge::ReplyFn reply);

// Hands a web, mail or phone address to the system's handler.
void open_external(const std::string& url);

}  // namespace lumora::shell
