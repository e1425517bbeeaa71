#pragma once
// The executable's own options. The window needs no arguments; a launcher
// passes none, and support staff ask for the version or the usage text.
#include <optional>
#include <ostream>

namespace lumora::shell {

// Answers --help and --version on `out`, and refuses anything else on `err`.
// Returns the exit status when the command line has been answered, or nothing
// when there are no arguments and the window should open.
std::optional<int> answer_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace lumora::shell
