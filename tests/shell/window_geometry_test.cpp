/*
 * Checks how the window's size and place are saved, read back and fitted to a screen. Saved JSON
 * is parsed into an optional geometry, which is empty when the text cannot be used;
 * geometry_for_screen takes that optional and yields a geometry in every case, with default values
 * when it is empty. Damaged files therefore lead to the same result as a first run.
 */
#include "shell/window_geometry.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace lumora::shell {
namespace {

TEST(WindowGeometry, FirstRunOpensAt800By600) {
  const auto g = geometry_for_screen(std::nullopt, 1920, 1080);
  EXPECT_EQ(g.width, 800);
  EXPECT_EQ(g.height, 600);
  EXPECT_FALSE(g.x.has_value());
  EXPECT_FALSE(g.maximized);
}

TEST(WindowGeometry, RemembersSizePlaceAndMaximizedThroughItsFile) {
  // The process id keeps test runs at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("lumora-geometry-" + std::to_string(::getpid()));
  const auto file = dir / "window.json";
  WindowGeometry g;
  g.width = 1280;
  g.height = 900;
  g.x = 40;
  g.y = 25;
  g.maximized = true;
  // The directory has not been created at this point, so saving has to create it as well.
  ASSERT_TRUE(save_window_geometry(file, g));
  const auto back = load_window_geometry(file);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 1280);
  EXPECT_EQ(back->height, 900);
  EXPECT_EQ(back->x, 40);
  EXPECT_EQ(back->y, 25);
  EXPECT_TRUE(back->maximized);
  // No temporary file may remain beside the saved one.
  EXPECT_FALSE(std::filesystem::exists(dir / "window.json.tmp"));
  std::filesystem::remove_all(dir);
}

TEST(WindowGeometry, DamagedOrAbsurdFilesAreIgnored) {
  // The size must be two whole numbers in a sensible range: a missing height, a number in quotes,
  // zero, a negative, 1e9 and 1000.5 each make the whole text unusable.
  for (const char* text : {"", "not json", "[]", "{\"width\": 1000}", "{\"width\": \"1000\", \"height\": 700}",
                           "{\"width\": 0, \"height\": 700}", "{\"width\": -5, \"height\": 700}",
                           "{\"width\": 1e9, \"height\": 700}", "{\"width\": 1000.5, \"height\": 700}"}) {
    EXPECT_FALSE(parse_window_geometry(text).has_value()) << text;
  }
  // A position needs both coordinates.
  const auto half = parse_window_geometry(R"({"width": 1000, "height": 700, "x": 10})");
  // The size survives a lone x; just the position is dropped.
  ASSERT_TRUE(half.has_value());
  EXPECT_FALSE(half->x.has_value());
  EXPECT_FALSE(load_window_geometry("/nonexistent/lumora/window.json").has_value());
}

TEST(WindowGeometry, FitsTheScreenItOpensOn) {
  struct Case {
    const char* json;
    int screen_w, screen_h;
    int width, height, x, y;
  };
  // The size is settled first, then the position is limited to the room left. In the second case
  // 1920 - 1000 = 920 and 1080 - 700 = 380; in the first the window fills the screen, so the only
  // place left is 0, 0.
  for (const auto& c : {
           // Remembered on a larger monitor: shrunk to this one, put back at its top left.
           Case{R"({"width": 2500, "height": 1400, "x": 300, "y": 200})", 1920, 1080, 1920, 1080, 0, 0},
           // Off the right and bottom edges: moved back onto the screen.
           Case{R"({"width": 1000, "height": 700, "x": 5000, "y": 3000})", 1920, 1080, 1000, 700, 920, 380},
           Case{R"({"width": 1000, "height": 700, "x": -400, "y": -50})", 1920, 1080, 1000, 700, 0, 0},
           // Too small to use: the smallest that still shows the page's actions.
           Case{R"({"width": 200, "height": 100, "x": 10, "y": 10})", 1920, 1080, kMinWindowWidth, kMinWindowHeight, 10,
                10},
       }) {
    const auto g = geometry_for_screen(parse_window_geometry(c.json), c.screen_w, c.screen_h);
    EXPECT_EQ(g.width, c.width) << c.json;
    EXPECT_EQ(g.height, c.height) << c.json;
    // The position is optional, and an empty one never equals a number, so this also checks that
    // it is set.
    EXPECT_EQ(g.x, c.x) << c.json;
    EXPECT_EQ(g.y, c.y) << c.json;
  }
}

}  // namespace
}  // namespace lumora::shell
