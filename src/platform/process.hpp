#pragma once
// Starting the system's helper programs (the print tools).
#include <string>
#include <vector>

#include "support/result.hpp"

namespace lumora::platform {

// Runs `program` (a full path, or a bare name looked up by the system) with
// each of `args` as one argument, and waits for it to exit. Standard output
// is returned when `capture_output` is set (otherwise discarded: the host
// has no console to show it on), standard error is discarded, and the exit status is not examined: only a program that
// cannot be started (or awaited) is an error, with the system's description.
Result<std::string> run_program(const std::string& program, const std::vector<std::string>& args, bool capture_output);

}  // namespace lumora::platform
