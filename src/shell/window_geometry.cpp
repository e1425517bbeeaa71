/*
 * Turns the window's size and place into a line of JSON and back, and fits them to a screen.
 * Loading passes the file's text to parse_window_geometry, which gives nothing unless both width
 * and height are usable. geometry_for_screen accepts that empty result and starts from the
 * defaults instead.
 */
#include "shell/window_geometry.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace lumora::shell {
namespace {
// Larger than any screen: a value beyond it is damage, not a window.
constexpr int kMaxCoordinate = 100000;

std::optional<int> whole(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  // Read as long long so that the range is checked before narrowing: 3000000000 is rejected here
  // instead of turning into some other int.
  const auto v = it->get<long long>();
  if (v < -kMaxCoordinate || v > kMaxCoordinate) return std::nullopt;
  return static_cast<int>(v);
}
}  // namespace

std::optional<WindowGeometry> parse_window_geometry(std::string_view json) {
  // The false argument makes bad JSON a discarded value instead of an exception.
  const auto j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  const auto width = whole(j, "width");
  const auto height = whole(j, "height");
  if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  WindowGeometry g;
  g.width = *width;
  g.height = *height;
  g.x = whole(j, "x");
  g.y = whole(j, "y");
  // A place needs both coordinates: x 40 without y drops both, and the size is still kept.
  if (!g.x || !g.y) g.x = g.y = std::nullopt;
  if (auto it = j.find("maximized"); it != j.end() && it->is_boolean()) g.maximized = it->get<bool>();
  return g;
}

std::string window_geometry_json(const WindowGeometry& g) {
  nlohmann::ordered_json j = {{"width", g.width}, {"height", g.height}};
  if (g.x && g.y) {
    j["x"] = *g.x;
    j["y"] = *g.y;
  }
  j["maximized"] = g.maximized;
  return j.dump() + "\n";
}

WindowGeometry geometry_for_screen(const std::optional<WindowGeometry>& saved, int screen_width, int screen_height) {
  WindowGeometry g = saved.value_or(WindowGeometry{});
  if (screen_width > 0 && screen_height > 0) {
    g.width = std::min(g.width, screen_width);
    g.height = std::min(g.height, screen_height);
  }
  // The minimum comes after the screen limit and so wins: on a screen 600 wide the width becomes
  // 640.
  g.width = std::max(g.width, kMinWindowWidth);
  g.height = std::max(g.height, kMinWindowHeight);
  if (g.x && g.y && screen_width > 0 && screen_height > 0) {
    // At width 800 on a screen of 1280, x 1000 becomes 480. The inner max keeps the upper bound
    // from going below 0 for a window wider than the screen, as std::clamp requires.
    g.x = std::clamp(*g.x, 0, std::max(0, screen_width - g.width));
    g.y = std::clamp(*g.y, 0, std::max(0, screen_height - g.height));
  }
  return g;
}

std::optional<WindowGeometry> load_window_geometry(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return parse_window_geometry(text.str());
}

bool save_window_geometry(const std::filesystem::path& file, const WindowGeometry& g) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  auto tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << window_geometry_json(g);
    // A failed write returns before the rename, so the former file stays in place.
    if (!out.flush()) return false;
  }
  std::filesystem::rename(tmp, file, ec);
  return !ec;
}

}  // namespace lumora::shell
