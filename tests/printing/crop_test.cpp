// print_sheet with a crop and with cut guides: the part of the photo the
// operator framed fills each cell, in the photo's upright pixels, and the
// guides lie just outside the cells' edges without ever covering a photo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/dispatcher.hpp"
#include "bridge/parse.hpp"
#include "fixtures.hpp"
#include "printing/commands.hpp"
#include "printing/resample.hpp"
#include "printing/sheet.hpp"
#include "support/fakes.hpp"

namespace lumora::printing {
namespace {

using namespace lumora::testing;

constexpr Rgba kPaper{255, 255, 255, 255};
constexpr Rgba kGuide{200, 200, 200, 255};

// A busy picture, so that a crop or a filter shifted by one pixel shows.
Rgba texture(std::uint32_t x, std::uint32_t y) {
  return {static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>(y * 5 + (x / 9) * 40),
          static_cast<std::uint8_t>((x * y) / 7), 255};
}

Image rgb_image(std::uint32_t w, std::uint32_t h, Rgba (*at)(std::uint32_t, std::uint32_t)) {
  Image img;
  img.width = w;
  img.height = h;
  img.channels = 3;
  img.pixels.resize(std::size_t{w} * h * 3);
  std::uint8_t* p = img.pixels.data();
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x, p += 3) {
      const Rgba c = at(x, y);
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  }
  return img;
}

Bytes rgb_png(const Image& img) { return encode_png(img.width, img.height, SPNG_COLOR_TYPE_TRUECOLOR, 8, img.pixels); }

Image cut(const Image& img, const Crop& c) {
  Image out;
  out.width = c.width;
  out.height = c.height;
  out.channels = img.channels;
  for (std::uint32_t y = c.y; y < c.y + c.height; ++y) {
    const auto* row = img.pixels.data() + std::size_t{y} * img.stride() + std::size_t{c.x} * img.channels;
    out.pixels.insert(out.pixels.end(), row, row + out.stride());
  }
  return out;
}

SheetRequest passport_card(const std::string& url) {
  SheetRequest r;
  r.dataUrl = url;
  r.paperWidthIn = 4;
  r.paperLengthIn = 6;
  r.photoWidthCm = 3.5;
  r.photoLengthCm = 4.5;
  r.copies = 6;
  r.marginCm = 0.2;
  r.borderIn = 0.1;
  r.printer = "Front Desk";
  r.colorMode = "Color";
  return r;
}

ReadBack printed(const FakeServices& f, const SheetRequest& request) {
  auto r = print_sheet(f.services(), request);
  if (!r) throw std::runtime_error(r.error());
  return read_png(f.printer->images.back().bytes);
}

bool close_to(Rgba a, Rgba b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

TEST(PrintSheetCrop, EveryCellHoldsTheCutOutResampled) {
  const struct {
    const char* what;
    std::uint32_t photo_w, photo_h;
    Crop crop;
    double cell_w_cm, cell_l_cm;
    std::uint32_t fit_w, fit_h, x_offset, y_offset;  // where the crop lands in the cell
  } cases[] = {
      // 7:9 crops fill the 413 × 531 passport cell exactly, reduced or enlarged.
      {"7:9 out of a landscape photo", 1500, 1000, {480, 100, 630, 810}, 3.5, 4.5, 413, 531, 0, 0},
      {"7:9 at the photo's far corner", 1500, 1000, {870, 190, 630, 810}, 3.5, 4.5, 413, 531, 0, 0},
      {"7:9 enlarged from the top left", 1500, 1000, {0, 0, 70, 90}, 3.5, 4.5, 413, 531, 0, 0},
      {"square out of a portrait photo, 2 × 2 in", 1000, 1500, {7, 300, 991, 991}, 5.08, 5.08, 600, 600, 0, 0},
      // A crop of another shape is fitted whole, as a photo is.
      {"square in a passport cell", 1000, 1500, {100, 200, 600, 600}, 3.5, 4.5, 413, 413, 0, 59},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Image photo = rgb_image(c.photo_w, c.photo_h, texture);
    SheetRequest r = passport_card(data_url(rgb_png(photo)));
    r.photoWidthCm = c.cell_w_cm;
    r.photoLengthCm = c.cell_l_cm;
    r.crop = c.crop;
    FakeServices f;
    const ReadBack sheet = printed(f, r);
    const SheetLayout layout = layout_sheet({4, 6, c.cell_w_cm, c.cell_l_cm, 6, 0.2, 0.1});
    ASSERT_GT(layout.placed, 1u);
    const Image want = resample_lanczos3(cut(photo, c.crop), c.fit_w, c.fit_h);
    for (std::uint64_t i = 0; i < layout.placed; ++i) {
      const auto cx = static_cast<std::uint32_t>(layout.cell_x(i)), cy = static_cast<std::uint32_t>(layout.cell_y(i));
      for (std::uint32_t y = 0; y < layout.cell_height; ++y) {
        for (std::uint32_t x = 0; x < layout.cell_width; ++x) {
          Rgba expected = kPaper;
          if (x >= c.x_offset && x < c.x_offset + c.fit_w && y >= c.y_offset && y < c.y_offset + c.fit_h) {
            const auto* p = want.pixels.data() + std::size_t{y - c.y_offset} * want.stride() + (x - c.x_offset) * 3;
            expected = {p[0], p[1], p[2], 255};
          }
          ASSERT_EQ(sheet.at(cx + x, cy + y), expected) << "copy " << i << " at " << x << "," << y;
        }
      }
    }
  }
}

// Upright, the photo is four quadrants: red, green / blue, yellow. It is
// stored turned, with the EXIF tag that turns it back; the crop counts in
// upright pixels.
constexpr Rgba kQuadrants[2][2] = {{{220, 30, 30, 255}, {30, 200, 40, 255}}, {{30, 40, 210, 255}, {230, 220, 30, 255}}};
constexpr std::uint32_t kSide = 3200;

Rgba upright_quadrant(std::uint32_t x, std::uint32_t y) { return kQuadrants[y >= kSide / 2][x >= kSide / 2]; }

TEST(PrintSheetCrop, AnExifTurnedJpegIsCroppedUpright) {
  for (const int orientation : {1, 3, 6, 8}) {
    SCOPED_TRACE(orientation);
    // Where each stored pixel appears upright (the inverse of the turn).
    const Bytes jpeg = with_exif_orientation(encode_jpeg(kSide, kSide,
                                                         [orientation](std::uint32_t x, std::uint32_t y) {
                                                           const std::uint32_t m = kSide - 1;
                                                           switch (orientation) {
                                                             case 3: return upright_quadrant(m - x, m - y);
                                                             case 6: return upright_quadrant(m - y, x);
                                                             case 8: return upright_quadrant(y, m - x);
                                                             default: return upright_quadrant(x, y);
                                                           }
                                                         }),
                                             static_cast<std::uint16_t>(orientation));
    // A 3 × 4 in sheet that is one cell of 900 × 1200; the 1800 × 2400 crop
    // is drawn at half its size, so the photo is decoded at a reduced scale.
    SheetRequest r = passport_card(data_url(jpeg, "image/jpeg"));
    r.paperWidthIn = 3;
    r.paperLengthIn = 4;
    r.borderIn = 0;
    r.photoWidthCm.reset();
    r.photoLengthCm.reset();
    r.copies = 1;
    r.crop = Crop{800, 400, 1800, 2400};
    FakeServices f;
    const ReadBack sheet = printed(f, r);
    ASSERT_EQ(sheet.image.width, 900u);
    // Each sheet pixel shows upright (800 + 2x, 400 + 2y); the quadrants meet
    // at 1600, that is at x = 400 and y = 600 on the sheet.
    const struct {
      std::uint32_t x, y;
      Rgba want;
    } probes[] = {
        {5, 5, kQuadrants[0][0]},     {394, 594, kQuadrants[0][0]},  {406, 5, kQuadrants[0][1]},
        {894, 594, kQuadrants[0][1]}, {5, 606, kQuadrants[1][0]},    {394, 1194, kQuadrants[1][0]},
        {406, 606, kQuadrants[1][1]}, {894, 1194, kQuadrants[1][1]},
    };
    for (const auto& p : probes) EXPECT_TRUE(close_to(sheet.at(p.x, p.y), p.want, 12)) << p.x << "," << p.y;
  }
}

// print_sheet's arguments as the page sends them, with `crop` as written
// (nothing: no crop key).
Json sheet_args(const std::string& url, const std::string& crop) {
  const std::string text = R"({"dataUrl":")" + url +
                           R"(","paperWidthIn":4,"paperLengthIn":6,"photoWidthCm":3.5,"photoLengthCm":4.5,)"
                           R"("copies":2,"marginCm":1,"borderIn":0.5,"printer":"Front Desk","colorMode":"Color")" +
                           (crop.empty() ? "" : R"(,"crop":)" + crop) + "}";
  auto args = bridge::parse_json(text);
  if (!args) throw std::runtime_error("unreadable arguments: " + crop);
  return std::move(*args);
}

TEST(PrintSheetCrop, ARefusedCropNamesItAndPrintsNothing) {
  // 300 × 200 upright; the JPEG is stored 200 × 300 and turned a quarter.
  const std::string png = data_url(solid_png(300, 200, {90, 90, 90, 255}));
  const std::string turned = data_url(with_exif_orientation(encode_jpeg(200, 300,
                                                                        [](auto, auto) {
                                                                          return Rgba{90, 90, 90, 255};
                                                                        }),
                                                            6),
                                      "image/jpeg");
  const auto print_file =
      std::filesystem::temp_directory_path() / ("lumora-sheet-" + std::to_string(::getpid()) + ".png");
  const std::string prefix = "invalid args `crop` for command `print_sheet`: ";
  const struct {
    const std::string& photo;
    const char* crop;
    const char* error;  // after the prefix; nullptr: only the prefix is checked
  } cases[] = {
      {png, R"("0,0,10,10")",
       R"(invalid type: string "0,0,10,10", expected a map of x, y, width and height in )"
       "whole pixels, or null"},
      {png, "[0,0,10,10]",
       "invalid type: a sequence, expected a map of x, y, width and height in whole pixels, or null"},
      {png, "7", nullptr},
      {png, "true", nullptr},
      {png, R"({"x":0,"y":0,"width":10})", "crop missing required key height"},
      {png, R"({"x":0,"y":0,"width":0,"height":10})",
       "invalid value: crop.width is integer `0`, expected an integer from 1 to 4294967295"},
      {png, R"({"x":0,"y":0,"width":10,"height":-3})", nullptr},
      {png, R"({"x":-1,"y":0,"width":10,"height":10})",
       "invalid value: crop.x is integer `-1`, expected an integer from 0 to 4294967295"},
      {png, R"({"x":0.5,"y":0,"width":10,"height":10})",
       "invalid value: crop.x is floating point `0.5`, expected an integer from 0 to 4294967295"},
      {png, R"({"x":0,"y":0,"width":10.0,"height":10})", nullptr},
      {png, R"({"x":"0","y":0,"width":10,"height":10})",
       "invalid type: crop.x is string \"0\", expected an integer "
       "from 0 to 4294967295"},
      {png, R"({"x":0,"y":0,"width":10,"height":1e400})", nullptr},
      {png, R"({"x":4294967296,"y":0,"width":10,"height":10})", nullptr},
      // Inside the photo only as a whole.
      {png, R"({"x":250,"y":0,"width":51,"height":10})",
       "the crop of 51 × 10 pixels at x 250, y 0 does not lie inside the photo, which is 300 × 200 pixels as seen "
       "upright"},
      {png, R"({"x":0,"y":150,"width":10,"height":51})", nullptr},
      {png, R"({"x":4294967295,"y":0,"width":4294967295,"height":1})", nullptr},
      // The stored picture's size does not count.
      {turned, R"({"x":0,"y":0,"width":200,"height":300})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crop);
    FakeServices f;
    std::filesystem::remove(print_file);
    const bridge::Reply r = bridge::run_command(f.services(), "print_sheet", sheet_args(c.photo, c.crop));
    ASSERT_FALSE(r.ok);
    const auto error = r.value.get<std::string>();
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    if (c.error) {
      EXPECT_EQ(error, prefix + c.error);
    }
    EXPECT_TRUE(f.printer->images.empty());
    EXPECT_FALSE(std::filesystem::exists(print_file));
  }
  // The same photos print with a crop that fits upright, with none, and with null.
  for (const char* crop : {R"({"x":0,"y":0,"width":300,"height":200})", "null", ""}) {
    for (const auto* photo : {&png, &turned}) {
      FakeServices f;
      const bridge::Reply r = bridge::run_command(f.services(), "print_sheet", sheet_args(*photo, crop));
      EXPECT_TRUE(r.ok) << crop << ": " << r.value.dump();
      EXPECT_EQ(f.printer->images.size(), 1u) << crop;
    }
  }
}

TEST(PrintSheetCutGuides, HairlinesJustOutsideTheCellsAndNeverOverAPhoto) {
  const Image photo = rgb_image(700, 900, texture);
  const struct {
    const char* what;
    std::uint32_t copies;
    double margin_cm, border_in, cell_w_cm, cell_l_cm;
    const char* colour;
    std::optional<Crop> crop;
    std::set<std::uint32_t> columns, rows;  // where the guides run
  } cases[] = {
      // Cells of 413 × 531 from 30, 24 apart: 2 columns, 3 rows, the last half full.
      {"passport, 5 copies",
       5,
       0.2,
       0.1,
       3.5,
       4.5,
       "Color",
       Crop{0, 0, 700, 900},
       {29, 443, 466, 880},
       {29, 561, 584, 1116, 1139, 1671}},
      // Cells of 600 from 0 with no gap, 2 columns and 3 rows with one copy in
      // the last: the guides before 0 and after the sheet are left out, those
      // inside a neighbour are covered by it, and they show beside the last.
      {"2 × 2 in, no gap or border",
       5,
       0,
       0,
       5.08,
       5.08,
       "Color",
       Crop{0, 100, 700, 700},
       {599, 600},
       {599, 600, 1199, 1200}},
      // A whole portrait photo fitted in a wider cell, in greyscale: the
      // guides stay grey and outside the cell, the white beside the photo too.
      {"fitted, greyscale", 2, 1, 0.5, 4.5, 4.5, "Greyscale", std::nullopt, {149, 681}, {149, 681, 798, 1330}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SheetRequest r = passport_card(data_url(rgb_png(photo)));
    r.copies = c.copies;
    r.marginCm = c.margin_cm;
    r.borderIn = c.border_in;
    r.photoWidthCm = c.cell_w_cm;
    r.photoLengthCm = c.cell_l_cm;
    r.colorMode = c.colour;
    r.crop = c.crop;
    FakeServices f;
    const ReadBack plain = printed(f, r);
    r.cutGuides = true;
    const ReadBack guided = printed(f, r);
    ASSERT_EQ(guided.image.width, 1200u);
    ASSERT_EQ(guided.image.height, 1800u);
    // Where the photos are drawn.
    const SheetLayout layout = layout_sheet({4, 6, c.cell_w_cm, c.cell_l_cm, c.copies, c.margin_cm, c.border_in});
    const Crop drawn = c.crop.value_or(Crop{0, 0, photo.width, photo.height});
    const Fit fit = fit_photo(drawn.width, drawn.height, layout.cell_width, layout.cell_height);
    const auto in_photo = [&](std::uint32_t x, std::uint32_t y) {
      for (std::uint64_t i = 0; i < layout.placed; ++i) {
        const auto px0 = layout.cell_x(i) + fit.x_offset, py0 = layout.cell_y(i) + fit.y_offset;
        if (x >= px0 && x < px0 + fit.width && y >= py0 && y < py0 + fit.height) return true;
      }
      return false;
    };
    std::uint64_t grey = 0;
    for (std::uint32_t y = 0; y < 1800; ++y) {
      for (std::uint32_t x = 0; x < 1200; ++x) {
        const bool on_guide = c.columns.contains(x) || c.rows.contains(y);
        if (on_guide && !in_photo(x, y)) {
          ASSERT_EQ(plain.at(x, y), kPaper) << x << "," << y;
          ASSERT_EQ(guided.at(x, y), kGuide) << x << "," << y;
          ++grey;
        } else {
          ASSERT_EQ(guided.at(x, y), plain.at(x, y)) << x << "," << y;
        }
      }
    }
    EXPECT_GT(grey, 0u);
  }
}

}  // namespace
}  // namespace lumora::printing
