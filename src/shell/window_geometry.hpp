#pragma once
// The main window's size and place, remembered between runs in a small JSON
// file beside the page's local storage. The window opens at 800 × 600 the first
// time; the operator may enlarge it, and it opens that way the next time.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::shell {

struct WindowGeometry {
  int width = 800;
  int height = 600;
  // Where the window stood; absent the first time, when the desktop places it.
  std::optional<int> x, y;
  bool maximized = false;
};

// A smaller window would cut off the page's main actions.
constexpr int kMinWindowWidth = 640;
constexpr int kMinWindowHeight = 480;

// Reads the remembered geometry; anything missing, damaged or absurd gives nothing.
std::optional<WindowGeometry> parse_window_geometry(std::string_view json);
std::string window_geometry_json(const WindowGeometry& g);

// The geometry to open with on a screen of the given size: the remembered one
// made to fit (a window remembered on a larger monitor is shrunk, one that
// stood off the screen is put back onto it), else the first-run default.
WindowGeometry geometry_for_screen(const std::optional<WindowGeometry>& saved, int screen_width, int screen_height);

std::optional<WindowGeometry> load_window_geometry(const std::filesystem::path& file);
// Written to a temporary file and renamed, so a crash never leaves half a file.
bool save_window_geometry(const std::filesystem::path& file, const WindowGeometry& g);

}  // namespace lumora::shell
