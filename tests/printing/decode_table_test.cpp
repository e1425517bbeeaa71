// The photos a shop meets, each printed through print_sheet: the printed cell
// must be the photo as if laid on white and then resampled to the cell, or the
// command must fail with a text an operator can pass on and print nothing.
#include <gtest/gtest.h>

// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cmath>
#include <optional>

#include "fixtures.hpp"
#include "printing/color.hpp"
#include "printing/commands.hpp"
#include "printing/resample.hpp"
#include "printing/sheet.hpp"
#include "support/fakes.hpp"

namespace lumora::printing {
namespace {

using namespace lumora::testing;

using Truth = std::function<Rgba(std::uint32_t, std::uint32_t)>;

// Smooth colours, so that JPEG's losses and a reduced-scale decode stay small
// beside the faults this table is after (wrong colours, grey fringes, half
// pictures, refusals).
Rgba gradient(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  const double u = (x + 0.5) / w, v = (y + 0.5) / h;
  return {static_cast<std::uint8_t>(40 + 170 * u), static_cast<std::uint8_t>(60 + 140 * v),
          static_cast<std::uint8_t>(210 - 120 * (u + v) / 2), 255};
}

// A JPEG written a row at a time through libjpeg, in RGB or as CMYK (YCCK
// when asked), with or without Adobe's marker. Adobe's way stores CMYK
// inverted (255 is no ink); without the marker ink amounts are stored as
// they are.
enum class JpegKind { Rgb, CmykAdobe, CmykPlain, YcckAdobe };

// `fill_rgb(y, row)`, when given, writes an RGB row itself (fast enough for
// a 300-megapixel file); otherwise each pixel comes from `at`.
Bytes write_jpeg(std::uint32_t w, std::uint32_t h, const Truth& at, JpegKind kind, int quality = 95,
                 bool subsampled = false, const std::function<void(std::uint32_t, std::uint8_t*)>& fill_rgb = nullptr) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  const bool cmyk = kind != JpegKind::Rgb;
  c.input_components = cmyk ? 4 : 3;
  c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  if (kind == JpegKind::YcckAdobe) jpeg_set_colorspace(&c, JCS_YCCK);
  if (kind == JpegKind::CmykPlain) c.write_Adobe_marker = FALSE;
  jpeg_set_quality(&c, quality, TRUE);
  if (!cmyk && !subsampled) {  // 4:4:4 keeps colour edges, as a print-shop file would
    c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
  }
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(std::size_t{w} * c.input_components);
  const bool inverted = kind == JpegKind::CmykAdobe || kind == JpegKind::YcckAdobe;
  for (std::uint32_t y = 0; y < h; ++y) {
    if (fill_rgb) fill_rgb(y, row.data());
    for (std::uint32_t x = 0; !fill_rgb && x < w; ++x) {
      const Rgba p = at(x, y);
      std::uint8_t* o = &row[std::size_t{x} * c.input_components];
      if (!cmyk) {
        o[0] = p.r, o[1] = p.g, o[2] = p.b;
        continue;
      }
      const int k = 255 - std::max({p.r, p.g, p.b});
      auto ink = [k](int v) { return k == 255 ? 0 : (255 - v - k) * 255 / (255 - k); };
      const int inks[4] = {ink(p.r), ink(p.g), ink(p.b), k};
      for (int i = 0; i < 4; ++i) o[i] = static_cast<std::uint8_t>(inverted ? 255 - inks[i] : inks[i]);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

// Stray bytes between two header segments: libjpeg warns ("extraneous bytes
// before marker") and every pixel is still there.
Bytes with_stray_bytes(Bytes jpeg) {
  const std::size_t after_app0 = 4 + (std::size_t{jpeg[4]} << 8 | jpeg[5]);
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(after_app0), {0x12, 0x34, 0x56});
  return jpeg;
}

Bytes png_of(std::uint32_t w, std::uint32_t h, const Truth& at, std::uint8_t type, std::uint8_t depth,
             bool interlaced = false) {
  std::vector<std::uint8_t> samples;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const Rgba p = at(x, y);
      const std::uint8_t v[4] = {p.r, p.g, p.b, p.a};
      const int n = type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4 : type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2 : 3;
      for (int i = 0; i < n; ++i) {
        const std::uint8_t s = n == 2 ? (i == 0 ? p.g : p.a) : v[i];
        samples.push_back(s);
        if (depth == 16) samples.push_back(s);  // the same byte twice: v * 257
      }
    }
  }
  return encode_png(w, h, type, depth, samples, {}, interlaced);
}

// A palette PNG: opaque gradient steps, a transparent band and a see-through one.
Bytes palette_png(std::uint32_t w, std::uint32_t h, Truth& truth) {
  std::vector<Rgba> palette;
  for (int i = 0; i < 16; ++i) palette.push_back({std::uint8_t(30 + 12 * i), std::uint8_t(200 - 8 * i), 90, 255});
  palette.push_back({0, 0, 0, 0});        // 16: transparent black
  palette.push_back({20, 40, 220, 128});  // 17: half-transparent blue
  auto index = [w, h](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
    if (y < h / 4) return 16;
    if (y < h / 2) return 17;
    return static_cast<std::uint8_t>(x * 16 / w);
  };
  std::vector<std::uint8_t> samples;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) samples.push_back(index(x, y));
  }
  truth = [palette, index](std::uint32_t x, std::uint32_t y) { return palette[index(x, y)]; };
  return encode_png(w, h, SPNG_COLOR_TYPE_INDEXED, 8, samples, palette);
}

// One row of `gradient` at `width` × `height`, RGB, from its top row (whose
// red is every row's). A fixture's 300 million pixels are not code under
// test: the sanitizers' checks on each byte were most of the test's run there.
#if defined(__GNUC__)
__attribute__((no_sanitize("address", "thread", "undefined")))
#endif
void fill_gradient_row(const Rgba* top, std::uint32_t width, std::uint32_t height, std::uint32_t y, std::uint8_t* out) {
  const double v = (y + 0.5) / height;
  const auto g = static_cast<std::uint8_t>(60 + 140 * v);
  for (std::uint32_t x = 0; x < width; ++x, out += 3) {
    const double u = (x + 0.5) / width;
    out[0] = top[x].r;
    out[1] = g;
    out[2] = static_cast<std::uint8_t>(210 - 120 * (u + v) / 2);
  }
}

// What the cell must show: the truth laid on white, resampled like the host
// resamples (Lanczos-3), from the truth at `ref_w` × `ref_h`.
Image expected_cell(const Truth& truth, std::uint32_t ref_w, std::uint32_t ref_h, const Fit& fit) {
  Image rgba;
  rgba.width = ref_w;
  rgba.height = ref_h;
  rgba.channels = 4;
  rgba.pixels.resize(std::size_t{ref_w} * ref_h * 4);
  for (std::uint32_t y = 0; y < ref_h; ++y) {
    for (std::uint32_t x = 0; x < ref_w; ++x) {
      const Rgba p = truth(x, y);
      std::uint8_t* o = &rgba.pixels[(std::size_t{y} * ref_w + x) * 4];
      o[0] = p.r, o[1] = p.g, o[2] = p.b, o[3] = p.a;
    }
  }
  return resample_lanczos3(flatten_on_white(rgba), fit.width, fit.height);
}

TEST(PrintSheetDecoding, EachKindOfPhotoPrintsAsIfLaidOnWhiteAndResampled) {
  constexpr std::uint32_t kW = 240, kH = 300;  // small photos: enlarged into the cell
  const Truth smooth = [](std::uint32_t x, std::uint32_t y) { return gradient(x, y, kW, kH); };
  const Truth large = [](std::uint32_t x, std::uint32_t y) { return gradient(x, y, 1600, 2000); };
  // A cut-out portrait from a background-removal tool: transparent black
  // around an opaque red figure; on white, nothing grey may appear.
  const Truth cutout = [](std::uint32_t x, std::uint32_t y) {
    const double dx = x - 120.0, dy = y - 150.0;
    return dx * dx / (80.0 * 80.0) + dy * dy / (120.0 * 120.0) < 1 ? Rgba{200, 30, 30, 255} : Rgba{0, 0, 0, 0};
  };
  // Grey with alpha: a grey gradient that fades out to the right.
  const Truth grey_alpha = [](std::uint32_t x, std::uint32_t y) {
    const auto g = static_cast<std::uint8_t>(40 + 150 * y / kH);
    return Rgba{g, g, g, static_cast<std::uint8_t>(255 - 255 * x / kW)};
  };
  constexpr std::uint32_t kPanoW = 30000, kPanoH = 10000;
  const Truth pano = [](std::uint32_t x, std::uint32_t y) { return gradient(x, y, kPanoW, kPanoH); };
  // The panorama's truth at an eighth of its size, sampled at the centres of
  // its 8 × 8 blocks, is what any reference can afford; it is smooth enough
  // for that to stand for the whole.
  const Truth pano_eighth = [](std::uint32_t x, std::uint32_t y) {
    return gradient(8 * x + 4, 8 * y + 4, kPanoW, kPanoH);
  };
  Truth palette_truth;
  const Bytes palette = palette_png(kW, kH, palette_truth);
  const Bytes rgb_jpeg = write_jpeg(kW, kH, smooth, JpegKind::Rgb);
  const Bytes interlaced = png_of(kW, kH, smooth, SPNG_COLOR_TYPE_TRUECOLOR, 8, true);
  ASSERT_EQ(interlaced[28], 1) << "the fixture is Adam7-interlaced";
  // The panorama's rows straight from the gradient's two halves: the same
  // pixels as `pano`, without 300 million calls.
  std::vector<Rgba> top_row(kPanoW);
  for (std::uint32_t x = 0; x < kPanoW; ++x) top_row[x] = gradient(x, 0, kPanoW, kPanoH);
  const auto pano_row = [&](std::uint32_t y, std::uint8_t* out) {
    fill_gradient_row(top_row.data(), kPanoW, kPanoH, y, out);
  };
  const Bytes panorama = write_jpeg(kPanoW, kPanoH, pano, JpegKind::Rgb, 75, true, pano_row);

  const struct {
    const char* what;
    Bytes file;
    std::uint32_t width, height;  // the photo's own size
    Truth truth;
    std::uint32_t ref_w, ref_h;        // the size `truth` is drawn at for the reference
    std::optional<std::string> error;  // the whole text, when printing must fail
    bool whole_sheet = false;          // one photo over the whole A4 sheet
  } cases[] = {
      {"JPEG with a warning that loses nothing", with_stray_bytes(rgb_jpeg), kW, kH, smooth, kW, kH, {}},
      {"JPEG cut short", Bytes(rgb_jpeg.begin(), rgb_jpeg.begin() + rgb_jpeg.size() * 6 / 10), kW, kH, smooth, kW, kH,
       "The image is damaged: the JPEG file ends before the picture does"},
      {"CMYK JPEG, Adobe's inverted way", write_jpeg(kW, kH, smooth, JpegKind::CmykAdobe), kW, kH, smooth, kW, kH, {}},
      {"CMYK JPEG stored plain", write_jpeg(kW, kH, smooth, JpegKind::CmykPlain), kW, kH, smooth, kW, kH, {}},
      {"YCCK JPEG", write_jpeg(kW, kH, smooth, JpegKind::YcckAdobe), kW, kH, smooth, kW, kH, {}},
      {"large JPEG, decoded at 3/8", write_jpeg(1600, 2000, large, JpegKind::Rgb), 1600, 2000, large, 1600, 2000, {}},
      {"16-bit PNG", png_of(kW, kH, smooth, SPNG_COLOR_TYPE_TRUECOLOR, 16), kW, kH, smooth, kW, kH, {}},
      {"palette PNG with transparency", palette, kW, kH, palette_truth, kW, kH, {}},
      {"grey and alpha PNG",
       png_of(kW, kH, grey_alpha, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8),
       kW,
       kH,
       grey_alpha,
       kW,
       kH,
       {}},
      {"interlaced PNG", interlaced, kW, kH, smooth, kW, kH, {}},
      {"cut-out on transparent black",
       png_of(kW, kH, cutout, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8),
       kW,
       kH,
       cutout,
       kW,
       kH,
       {}},
      {"30000 x 10000 panorama in a passport cell", panorama, kPanoW, kPanoH, pano_eighth, kPanoW / 8, kPanoH / 8, {}},
      {"30000 x 10000 panorama over a whole A4 sheet",
       panorama,
       kPanoW,
       kPanoH,
       pano_eighth,
       kPanoW / 8,
       kPanoH / 8,
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeServices f;
    SheetRequest r;
    r.dataUrl = data_url(c.file);
    r.paperWidthIn = c.whole_sheet ? 8.27 : 4;
    r.paperLengthIn = c.whole_sheet ? 11.69 : 6;
    if (!c.whole_sheet) {
      r.photoWidthCm = 3.5;
      r.photoLengthCm = 4.5;
    }
    r.copies = 1;
    r.marginCm = 1;
    r.borderIn = 0.5;
    r.printer = "Counter";
    r.colorMode = "Color";
    auto done = print_sheet(f.services(), r);
    if (c.error) {
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error(), *c.error);
      EXPECT_TRUE(f.printer->images.empty());
      continue;
    }
    ASSERT_TRUE(done) << done.error();
    ASSERT_EQ(f.printer->images.size(), 1u);
    const ReadBack sheet = read_png(f.printer->images[0].bytes);

    const SheetLayout layout =
        layout_sheet({r.paperWidthIn, r.paperLengthIn, r.photoWidthCm, r.photoLengthCm, 1, r.marginCm, r.borderIn});
    const Fit fit = fit_photo(c.width, c.height, layout.cell_width, layout.cell_height);
    const Image want = expected_cell(c.truth, c.ref_w, c.ref_h, fit);
    const std::uint32_t x0 = layout.border + fit.x_offset, y0 = layout.border + fit.y_offset;
    double total = 0;
    int worst = 0;
    std::uint32_t worst_x = 0, worst_y = 0;
    for (std::uint32_t y = 0; y < fit.height; ++y) {
      for (std::uint32_t x = 0; x < fit.width; ++x) {
        const Rgba got = sheet.at(x0 + x, y0 + y);
        const std::uint8_t* w = &want.pixels[(std::size_t{y} * want.width + x) * 3];
        const int d = std::max({std::abs(got.r - w[0]), std::abs(got.g - w[1]), std::abs(got.b - w[2])});
        total += d;
        if (d > worst) worst = d, worst_x = x, worst_y = y;
      }
    }
    const double mean = total / (static_cast<double>(fit.width) * fit.height);
    EXPECT_LT(mean, 2.0);
    EXPECT_LE(worst, 16) << "at " << worst_x << "," << worst_y;
    // Just outside the drawn photo the sheet is white.
    if (x0 > 0) {
      EXPECT_EQ(sheet.at(x0 - 1, y0 + fit.height / 2), (Rgba{255, 255, 255, 255}));
    }
  }
}

}  // namespace
}  // namespace lumora::printing
