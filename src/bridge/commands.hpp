#pragma once
// The page's commands, each declared once in commands.cpp.
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.hpp"
#include "support/json.hpp"

namespace lumora::bridge {

// Every command, in table order.
const std::vector<Command>& command_table();

// The command called `name`, or nullptr.
const Command* find_command(std::string_view name);

// The table as the page checks its own command map against it:
// {"commands": [{"name": ..., "args": [{"key": ..., "type": ...}, ...]}, ...]}
Json commands_json();

// The same as text, one command per line so that a change reads as one line
// in a diff: what `lumora-invoke --commands-json` prints.
std::string commands_json_text();

// One line per command, its arguments as `key: type`, for a usage text.
std::string describe_commands();

}  // namespace lumora::bridge
