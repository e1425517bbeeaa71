/*
 * Checks how a print sheet is built, from paper sizes down to pixel rows. The geometry tests work
 * at 300 pixels per inch. The sheet test chains the pieces: layout_sheet gives the cell size,
 * fit_photo the drawn size inside it, resample_lanczos3 the pixels and Sheet the rows. The
 * resample tests compare with known values or, for ResampleWhileDecoding, with resample_lanczos3
 * run on the finished picture. That class takes its calls in order: start, rows_done with a
 * growing row count, end, then take.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "printing/color.hpp"
#include "printing/resample.hpp"
#include "printing/sheet.hpp"

namespace lumora::printing {
namespace {

TEST(Geometry, PixelRoundingAndConversions) {
  // 3.5 cm is 3.5 / 2.54 * 300 = 413.39 pixels, so 413. A half rounds up (2.5 gives 3). Values
  // outside the unsigned 32-bit range are clamped, and NaN gives 0; a bare cast of such doubles
  // would be undefined behaviour.
  const std::pair<double, std::uint32_t> cases[] = {
      {1 / 2.54 * 300, 118},
      {0.5 / 2.54 * 300, 59},
      {3.5 / 2.54 * 300, 413},
      {4.5 / 2.54 * 300, 531},
      {0.5 * 300, 150},
      {2.5, 3},
      {-2.5, 0},
      {0.49, 0},
      {std::nan(""), 0},
      {1e12, 4294967295u},
      {-1e12, 0},
      {std::numeric_limits<double>::infinity(), 4294967295u},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(px(v), want) << v;
}

struct LayoutCase {
  const char* what;
  // The cases fill this by position: paper width and length in inches, photo width and length in
  // centimetres, copies, gap in centimetres, border in inches.
  SheetLayoutInput in;
  std::uint32_t width, height;
  std::uint64_t placed;
  // Only the copies listed have their position checked; an empty list leaves just the sheet size
  // and the count to compare.
  std::vector<std::array<std::uint64_t, 3>> cells;  // copy index, x, y
};

TEST(Geometry, CopiesFillRowsInsideTheBorderAndTheRestAreDropped) {
  // Gaps lie only between cells, so a side holds (area + gap) / (cell + gap) cells, rounded down.
  // A4 leaves 2481 - 2 * 150 = 2181 pixels across: (2181 + 118) / (413 + 118) gives 4 columns, and
  // (3207 + 118) / (531 + 118) gives 5 rows, hence 20 copies. In the 2.8 cm case a fourth row
  // would need 4 * 331 + 3 * 59 = 1501 of the 1500 pixels, so three rows remain.
  const LayoutCase cases[] = {
      {"4x6 card", {4, 6, 3.5, 4.5, 8, 1, 0.5}, 1200, 1800, 2, {{0, 150, 150}, {1, 150, 799}}},
      {"A4, 20 copies",
       {8.27, 11.69, 3.5, 4.5, 20, 1, 0.5},
       2481,
       3507,
       20,
       {{0, 150, 150},
        {1, 681, 150},
        {2, 1212, 150},
        {3, 1743, 150},
        {4, 150, 799},
        {8, 150, 1448},
        {12, 150, 2097},
        {16, 150, 2746},
        {19, 1743, 2746}}},
      {"A4, 25 copies: 20 fit", {8.27, 11.69, 3.5, 4.5, 25, 1, 0.5}, 2481, 3507, 20, {}},
      {"one pixel short of a row",
       {4, 6, 2.8, 2.8, 100, 0.5, 0.5},
       1200,
       1800,
       6,
       {{0, 150, 150}, {1, 540, 150}, {2, 150, 540}, {5, 540, 930}}},
      {"no photo size: the whole area", {4, 6, std::nullopt, std::nullopt, 5, 1, 0.5}, 1200, 1800, 1, {{0, 150, 150}}},
      {"one size missing", {4, 6, 3.5, std::nullopt, 5, 1, 0.5}, 1200, 1800, 1, {{0, 150, 150}}},
      {"cell wider than the paper", {2, 6, 3.5, 1, 10, 0, 0.5}, 600, 1800, 0, {}},
      {"no copies", {4, 6, 3.5, 4.5, 0, 1, 0.5}, 1200, 1800, 0, {}},
      {"border eats the paper", {1, 1, std::nullopt, std::nullopt, 1, 0, 0.6}, 300, 300, 0, {}},
      {"negative border and gap count as 0",
       {1, 1, 1.27, 1.27, 9, -3, -1},
       300,
       300,
       4,
       {{0, 0, 0}, {1, 150, 0}, {2, 0, 150}, {3, 150, 150}}},
      {"zero-size photo draws nothing", {4, 6, 0, 4.5, 5, 1, 0.5}, 1200, 1800, 0, {}},
      {"absurd photo size", {4, 6, 1e30, 1e30, 5, 1, 0.5}, 1200, 1800, 0, {}},
      {"every copy wanted",
       {4, 6, 0.01, 0.01, 4294967295u, 0, 0},
       1200,
       1800,
       1200ull * 1800,
       {{0, 0, 0}, {1, 1, 0}, {1200, 0, 1}}},
  };
  for (const auto& c : cases) {
    const SheetLayout l = layout_sheet(c.in);
    EXPECT_EQ(l.width, c.width) << c.what;
    EXPECT_EQ(l.height, c.height) << c.what;
    EXPECT_EQ(l.placed, c.placed) << c.what;
    // Copies run left to right, then down. On A4 with 4 columns, copy 19 is in column 19 % 4 = 3
    // and row 19 / 4 = 4, at x = 150 + 3 * 531 = 1743 and y = 150 + 4 * 649 = 2746.
    for (const auto& [i, x, y] : c.cells) {
      EXPECT_EQ(l.cell_x(i), x) << c.what << " copy " << i;
      EXPECT_EQ(l.cell_y(i), y) << c.what << " copy " << i;
    }
  }
}

TEST(Geometry, SheetsWithoutPixelsOrTooManyAreRefused) {
  // The check sees sides already rounded to pixels: 0.001 in is 0.3 pixel and becomes 0, while 1e9
  // in is clamped to 4294967295. The product of two such sides needs 64 bits; in 32 it would wrap
  // and could slip under the limit.
  const struct {
    double w, h;
    const char* error_piece;
  } cases[] = {
      {0, 6, "The sheet has no pixels"},
      {std::nan(""), 6, "The sheet has no pixels"},
      {-4, 6, "The sheet has no pixels"},
      {0.001, 6, "The sheet has no pixels"},
      {1e9, 6, "larger than the limit of 200 megapixels"},
      {1e9, 1e9, "4294967295 × 4294967295 pixels"},
      {std::numeric_limits<double>::infinity(), 1, "larger than the limit"},
  };
  for (const auto& c : cases) {
    auto r = check_sheet_size(layout_sheet({c.w, c.h, 3.5, 4.5, 1, 1, 0.5}));
    ASSERT_FALSE(r) << c.w;
    EXPECT_NE(r.error().find(c.error_piece), std::string::npos) << r.error();
  }
  // A4 is 2481 * 3507, about 8.7 megapixels.
  EXPECT_TRUE(check_sheet_size(layout_sheet({8.27, 11.69, 3.5, 4.5, 1, 1, 0.5})));
}

TEST(Geometry, PhotoFittedAndCentredInItsCell) {
  // The smaller of the two ratios sets the scale. For 3000x4000 in 413x531 that is 531 / 4000, so
  // the width is 398.25, rounded to 398, and the spare 15 pixels give an offset of 7. An odd
  // remainder is halved downwards, as in (531 - 310) / 2 = 110.
  const struct {
    std::uint32_t iw, ih, cw, ch;
    Fit want;
  } cases[] = {
      {3000, 4000, 413, 531, {398, 531, 7, 0}},
      {400, 300, 413, 531, {413, 310, 0, 110}},
      {413, 531, 413, 531, {413, 531, 0, 0}},
      {10000, 1, 413, 531, {413, 1, 0, 265}},  // never thinner than one pixel
  };
  for (const auto& c : cases) {
    const Fit f = fit_photo(c.iw, c.ih, c.cw, c.ch);
    EXPECT_EQ(f.width, c.want.width) << c.iw << "x" << c.ih;
    EXPECT_EQ(f.height, c.want.height);
    EXPECT_EQ(f.x_offset, c.want.x_offset);
    EXPECT_EQ(f.y_offset, c.want.y_offset);
  }
}

TEST(Colour, GreyscaleWordsAndLuma) {
  // Letter case is ignored, but the whole word has to match: surrounding spaces, a longer word, a
  // shorter one or an accented letter make it a colour mode.
  for (const char* mode : {"Greyscale", "grayscale", "GREYSCALE", "GrAyScAlE"}) EXPECT_TRUE(is_greyscale_mode(mode));
  for (const char* mode : {"Color", "gray", "grey", "", "greyscale ", " grayscale", "greyscales", "gr\xC3\xA9yscale"}) {
    EXPECT_FALSE(is_greyscale_mode(mode)) << mode;
  }
  // The expected greys fit the Rec. 709 weights: 10, 200, 30 gives 0.2126 * 10 + 0.7152 * 200 +
  // 0.0722 * 30 = 147.3, so 147.
  const struct {
    std::uint8_t r, g, b, grey;
  } cases[] = {{255, 255, 255, 255}, {0, 0, 0, 0},    {255, 0, 0, 54},
               {0, 255, 0, 182},     {0, 0, 255, 18}, {10, 200, 30, 147}};
  for (const auto& c : cases) EXPECT_EQ(luma(c.r, c.g, c.b), c.grey) << int(c.r) << "," << int(c.g) << "," << int(c.b);

  // Alpha has to survive the change to grey: the first pixel keeps its 7.
  Image img{2, 1, 4, {255, 0, 0, 7, 255, 255, 255, 255}};
  apply_greyscale(img);
  EXPECT_EQ(img.pixels, (std::vector<std::uint8_t>{54, 54, 54, 7, 255, 255, 255, 255}));
}

// Red rises from left to right and green from top to bottom, while blue stays 90 and alpha 200, so
// a test can look at a ramp or a flat area in one picture. Both sides must be at least 2, since
// the ramps divide by w - 1 and h - 1.
Image gradient(std::uint32_t w, std::uint32_t h, std::uint32_t channels) {
  Image img{w, h, channels, {}};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      img.pixels.push_back(static_cast<std::uint8_t>(x * 255 / (w - 1)));
      img.pixels.push_back(static_cast<std::uint8_t>(y * 255 / (h - 1)));
      img.pixels.push_back(90);
      if (channels == 4) img.pixels.push_back(200);
    }
  }
  return img;
}

// A greyscale sheet gives its rows in grey too, for the grey file: each must
// be the luma of the colour row, guides, photos with alpha and a photo cut off
// at the sheet's edge included. A colour sheet gives none.
TEST(Sheet, GreyRowsAreTheLumaOfTheColourRows) {
  const SheetLayoutInput card{4, 6, 3.5, 4.5, 8, 1, 0.5};
  const SheetLayoutInput no_border{1, 1, 2.5, 2.5, 2, 0, 0};  // one cell, as wide as the sheet
  const struct {
    const char* name;
    SheetLayoutInput layout;
    std::uint32_t channels;
    bool guides;
  } cases[] = {
      {"guides, opaque photo", card, 3, true},
      {"no guides, photo with alpha", card, 4, false},
      {"cell over the sheet's edge, guides", no_border, 4, true},
      {"nothing placed", {4, 6, 3.5, 4.5, 0, 1, 0.5}, 3, true},
  };
  for (const auto& c : cases) {
    const SheetLayout layout = layout_sheet(c.layout);
    const Image photo = gradient(120, 90, c.channels);
    Fit fit = fit_photo(photo.width, photo.height, layout.cell_width, layout.cell_height);
    // Only the no_border case is 1 inch wide. Its 2.5 cm cell is 295 pixels and the photo fills
    // that width, so an offset of 40 makes it end at 335 on a sheet of 300.
    if (c.layout.paperWidthIn == 1) fit.x_offset = 40;  // pushes the photo past the right edge
    const Image drawn = resample_lanczos3(photo, fit.width, fit.height);
    const Sheet grey(layout, fit, drawn, true, c.guides);
    const RowSource rows = grey.rows();
    // Fatal on purpose, because the loop below calls grey_row.
    ASSERT_TRUE(rows.grey_row) << c.name;
    std::vector<std::uint8_t> rgba(std::size_t{layout.width} * 4), want(layout.width), got(layout.width);
    std::uint32_t wrong_rows = 0, first_wrong = 0;
    for (std::uint32_t y = 0; y < layout.height; ++y) {
      rows.row(y, rgba.data());
      for (std::size_t x = 0; x < layout.width; ++x) want[x] = luma(rgba[x * 4], rgba[x * 4 + 1], rgba[x * 4 + 2]);
      rows.grey_row(y, got.data());
      // The counter moves only on a mismatch, so first_wrong keeps the earliest bad row and a
      // broken sheet gives one message instead of one for each row.
      if (got != want && wrong_rows++ == 0) first_wrong = y;
    }
    EXPECT_EQ(wrong_rows, 0u) << c.name << ": first wrong row " << first_wrong;
    EXPECT_FALSE(Sheet(layout, fit, drawn, false, c.guides).rows().grey_row) << c.name;
  }
}

TEST(Resample, LanczosGivesTheExactSizeAndKeepsFlatAreasFlat) {
  const struct {
    std::uint32_t iw, ih, ch, ow, oh;
  } cases[] = {{3000, 40, 3, 398, 5}, {400, 300, 4, 413, 310}, {7, 5, 3, 1, 1}, {1, 1, 4, 9, 4}, {64, 64, 3, 64, 64}};
  for (const auto& c : cases) {
    // The 1x1 case really starts from a 2x2 picture, as gradient cannot make a side of 1.
    const Image src = gradient(std::max(c.iw, 2u), std::max(c.ih, 2u), c.ch);
    const Image out = resample_lanczos3(src, c.ow, c.oh);
    ASSERT_EQ(out.width, c.ow);
    ASSERT_EQ(out.height, c.oh);
    ASSERT_EQ(out.pixels.size(), std::size_t{c.ow} * c.oh * c.ch);
    // Index 2 is the blue of the first pixel, and a step of one pixel stays on that channel; i + 1
    // is then alpha.
    for (std::size_t i = 2; i < out.pixels.size(); i += c.ch) {
      EXPECT_EQ(out.pixels[i], 90);  // the constant channel: weights sum to one, no ringing
      if (c.ch == 4) {
        EXPECT_EQ(out.pixels[i + 1], 200);
      }
    }
  }
  // A ramp stays a ramp: ends near its ends, monotone in between.
  const Image ramp = resample_lanczos3(gradient(1000, 2, 3), 100, 1);
  EXPECT_LT(ramp.pixels[0], 6);
  // 99 * 3 is the red of the last of the 100 pixels.
  EXPECT_GT(ramp.pixels[99 * 3], 249);
}

// A decoder's stand-in writes the picture into the buffer it announced, a
// few rows at a time, while the resample runs beside it.
TEST(Resample, WhileDecodingGivesTheSameRowsHoweverTheyArrive) {
  const struct {
    std::uint32_t iw, ih, ch, ow, oh, step;
  } cases[] = {
      {2250, 150, 3, 2048, 137, 1},  // the large screen's reduction, a row at a time
      {97, 61, 3, 40, 23, 7},        // rows in batches that end between taps
      {13, 11, 4, 30, 29, 3},        // enlarged, with alpha
      {300, 200, 3, 120, 80, 200},   // the whole picture at once
  };
  for (const auto& c : cases) {
    const std::string what =
        std::to_string(c.iw) + "x" + std::to_string(c.ih) + " in steps of " + std::to_string(c.step) + " rows";
    Image source = gradient(c.iw, c.ih, c.ch);
    // Breaks up the smooth ramps, so that a row taken from the wrong place or read before it was
    // written changes the result.
    for (std::size_t i = 0; i < source.pixels.size(); ++i) source.pixels[i] ^= static_cast<std::uint8_t>(i * 37 >> 3);
    const Image expected = resample_lanczos3(source, c.ow, c.oh);

    // The buffer has its full size before start, because the helper reads from it while rows are
    // still being filled in; resizing it later would move the pixels away. It is declared before
    // the resampler and so outlives it.
    Image decoding{c.iw, c.ih, c.ch, std::vector<std::uint8_t>(source.pixels.size())};
    ResampleWhileDecoding resample(c.ow, c.oh);
    resample.start(decoding);
    for (std::uint32_t y = 0; y < c.ih; y += c.step) {
      // The last batch may be short: 61 rows in steps of 7 end with y = 56 and end = 61, not 63.
      const std::uint32_t end = std::min(c.ih, y + c.step);
      std::copy(source.pixels.begin() + static_cast<std::ptrdiff_t>(y * source.stride()),
                source.pixels.begin() + static_cast<std::ptrdiff_t>(end * source.stride()),
                decoding.pixels.begin() + static_cast<std::ptrdiff_t>(y * source.stride()));
      // Takes the total of finished rows, not the size of the batch, and comes after the copy:
      // announcing rows first would let the helper read them half written.
      resample.rows_done(end);
      // Now and then the helper catches up and has to wait for rows.
      if (y % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    resample.end(true);
    auto got = resample.take();
    ASSERT_TRUE(got) << what;
    EXPECT_EQ(got->width, expected.width) << what;
    EXPECT_EQ(got->height, expected.height) << what;
    EXPECT_EQ(got->channels, expected.channels) << what;
    // Compared as a bool, since EXPECT_EQ would print the pixel buffers on failure.
    EXPECT_TRUE(got->pixels == expected.pixels) << what;
    // The result is handed over once; a second take finds nothing.
    EXPECT_FALSE(resample.take()) << what;
  }
}

// A decode that fails, never starts or needs no resampling leaves nothing and
// no helper waiting for rows that never come.
TEST(Resample, WhileDecodingGivesNothingWithoutACompleteDecode) {
  const Image picture = gradient(400, 300, 3);
  {
    ResampleWhileDecoding resample(100, 75);
    resample.start(picture);
    // Only 10 of the 300 rows arrive before the decode is reported as failed.
    resample.rows_done(10);
    resample.end(false);
    EXPECT_FALSE(resample.take());
  }
  {
    ResampleWhileDecoding resample(100, 75);
    resample.start(picture);
    resample.rows_done(10);
    // Dropped mid-decode: it stops its helper itself.
  }
  {
    ResampleWhileDecoding resample(100, 75);
    EXPECT_FALSE(resample.take());
  }
  {
    // The wanted size is the picture's own, so even a complete decode yields no resampled copy.
    ResampleWhileDecoding resample(400, 300);
    resample.start(picture);
    resample.rows_done(300);
    resample.end(true);
    EXPECT_FALSE(resample.take());
  }
}

TEST(Resample, NearestCopiesWholeSourcePixels) {
  // Neighbours alternate between black and white and every third column is transparent, so any
  // blending of colour or alpha would show.
  Image checker{300, 300, 4, {}};
  for (std::uint32_t y = 0; y < 300; ++y) {
    for (std::uint32_t x = 0; x < 300; ++x) {
      const std::uint8_t v = (x + y) % 2 ? 0 : 255;
      checker.pixels.insert(checker.pixels.end(), {v, v, v, static_cast<std::uint8_t>(x % 3 ? 255 : 0)});
    }
  }
  const Image big = resample_nearest_rgba(checker, 900, 900);
  // 900 is exactly three times 300, so output pixel x, y comes from x / 3, y / 3. Steps of 7 and 5
  // share no factor with 3 and thus reach all positions within the 3x3 blocks.
  for (std::uint32_t y = 0; y < 900; y += 7) {
    for (std::uint32_t x = 0; x < 900; x += 5) {
      const std::uint8_t* p = &big.pixels[(std::size_t{y} * 900 + x) * 4];
      const std::uint8_t* s = &checker.pixels[(std::size_t{y / 3} * 300 + x / 3) * 4];
      ASSERT_EQ(std::vector<std::uint8_t>(p, p + 4), std::vector<std::uint8_t>(s, s + 4)) << x << "," << y;
    }
  }
  // Reduced and stretched images use only colours that were there.
  Image rgb{600, 400, 3, std::vector<std::uint8_t>(600 * 400 * 3, 0)};
  // i / 3 is the pixel number, so red alternates between 0 and 255 and an averaged pixel would
  // fall in between.
  for (std::size_t i = 0; i < rgb.pixels.size(); i += 3) rgb.pixels[i] = (i / 3) % 2 ? 255 : 0;
  for (const auto& [w, h] : {std::pair{900u, 900u}, std::pair{450u, 100u}}) {
    const Image out = resample_nearest_rgba(rgb, w, h);
    ASSERT_EQ(out.pixels.size(), std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
      ASSERT_TRUE(out.pixels[i] == 0 || out.pixels[i] == 255);
      // A source without alpha comes out opaque.
      ASSERT_EQ(out.pixels[i + 3], 255);
    }
  }
}

}  // namespace
}  // namespace lumora::printing
