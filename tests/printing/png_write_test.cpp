#include "printing/png_write.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fixtures.hpp"

namespace lumora::printing {
namespace {

using testing::read_png;

// An image given as rows of grey levels, served as opaque RGBA rows (R = G =
// B, whose luma is the level itself), and with `grey_rows` as grey rows too.
struct GreyRows {
  std::uint32_t width = 0;
  std::vector<std::vector<std::uint8_t>> rows;

  RowSource source(bool grey_rows = false) const {
    RowSource s{width,
                static_cast<std::uint32_t>(rows.size()),
                [this](std::uint32_t y, std::uint8_t* out) {
                  for (std::uint32_t x = 0; x < width; ++x) {
                    std::memset(out + std::size_t{x} * 4, rows[y][x], 3);
                    out[std::size_t{x} * 4 + 3] = 255;
                  }
                },
                {}};
    if (grey_rows) s.grey_row = [this](std::uint32_t y, std::uint8_t* out) { std::memcpy(out, rows[y].data(), width); };
    return s;
  }
};

// A sheet's structure: white runs longer than a piece, the same band of
// noisy rows (taller than a piece) repeated down the page with a hairline
// above each, and a last band cut short. Tall enough to be split between
// threads.
GreyRows sheet_like() {
  GreyRows image;
  image.width = 1200;
  std::mt19937 random(7);
  std::vector<std::vector<std::uint8_t>> band(150, std::vector<std::uint8_t>(image.width));
  for (auto& row : band) {
    for (auto& v : row) v = static_cast<std::uint8_t>(random());
  }
  const std::vector<std::uint8_t> white(image.width, 255), guide(image.width, 200);
  for (int i = 0; i < 100; ++i) image.rows.push_back(white);
  for (int copy = 0; copy < 7; ++copy) {
    image.rows.push_back(guide);
    const std::size_t rows = copy == 6 ? 97 : band.size();
    image.rows.insert(image.rows.end(), band.begin(), band.begin() + static_cast<std::ptrdiff_t>(rows));
    for (int i = 0; i < 130; ++i) image.rows.push_back(white);
  }
  return image;
}

GreyRows noise(std::uint32_t width, std::uint32_t height) {
  GreyRows image;
  image.width = width;
  std::mt19937 random(11);
  image.rows.assign(height, std::vector<std::uint8_t>(width));
  for (auto& row : image.rows) {
    for (auto& v : row) v = static_cast<std::uint8_t>(random());
  }
  return image;
}

// Rows 0 and 2 filter ("Up") to bytes with the same Adler-32 ({2, 1, 0, 1}
// and {2, 0, 2, 0}) and the same count, yet differ: the second must not be
// written as the first.
GreyRows look_alike_pieces() { return GreyRows{3, {{1, 0, 1}, {1, 0, 1}, {1, 2, 1}}}; }

std::string written(const RowSource& source, PngColor color) {
  const auto path = std::filesystem::temp_directory_path() / ("lumora-png-" + std::to_string(::getpid()) + ".png");
  EXPECT_TRUE(write_png(source, path, color));
  std::string bytes;
  {
    // Closed before the removal, which Windows refuses for an open file.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(path);
  return bytes;
}

TEST(PngWrite, EveryRowReadsBackExactlyInGreyAndRgba) {
  const struct {
    const char* name;
    GreyRows image;
  } cases[] = {
      {"sheet-like repeats", sheet_like()},
      {"no repeats", noise(700, 3100)},
      {"look-alike pieces", look_alike_pieces()},
      {"one pixel", GreyRows{1, {{42}}}},
  };
  const struct {
    const char* name;
    PngColor color;
    bool grey_rows;
  } ways[] = {
      {"grey", PngColor::Grey, false}, {"grey from grey rows", PngColor::Grey, true}, {"RGBA", PngColor::Rgba, false}};
  for (const auto& c : cases) {
    for (const auto& way : ways) {
      const PngColor color = way.color;
      const auto back = read_png(written(c.image.source(way.grey_rows), color));
      ASSERT_EQ(back.image.width, c.image.width) << c.name;
      ASSERT_EQ(back.image.height, c.image.rows.size()) << c.name;
      EXPECT_EQ(back.color_type, color == PngColor::Grey ? 0 : 6) << c.name;
      std::uint32_t wrong_rows = 0, first_wrong = 0;
      for (std::uint32_t y = 0; y < back.image.height; ++y) {
        bool ok = true;
        for (std::uint32_t x = 0; x < back.image.width && ok; ++x) {
          const auto p = back.at(x, y);
          const std::uint8_t v = c.image.rows[y][x];
          ok = p.r == v && p.g == v && p.b == v && p.a == 255;
        }
        if (!ok && wrong_rows++ == 0) first_wrong = y;
      }
      EXPECT_EQ(wrong_rows, 0u) << c.name << ", " << way.name << ": first wrong row " << first_wrong;
    }
  }
}

}  // namespace
}  // namespace lumora::printing
