#pragma once
// What the host asks of the system about itself: its name on the wire and
// where its settings file lives.
#include <filesystem>

namespace lumora::platform {

// The platform's name in capitals, as the vendor service's device
// identifier carries it: "WINDOWS" or "LINUX".
const char* platform_name();

// The host's settings file: lumora-desktop/config.json in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config; %APPDATA%).
std::filesystem::path settings_path();

// Standard input and output carry bytes as they are (no line-end or
// end-of-file translation), for tools that pipe JSON and data URLs.
void use_binary_standard_streams();

}  // namespace lumora::platform
