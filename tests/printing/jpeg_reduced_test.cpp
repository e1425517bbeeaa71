#include "printing/jpeg_reduced.hpp"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libjpeg_session.hpp"
#include "printing/decode.hpp"

namespace lumora::printing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// How a test picture is written.
struct Encoding {
  int h = 2, v = 2;  // the luma's sampling factors; 0 for a grey picture
  int quality = 90;
  bool optimize = false;
  bool progressive = false;
  bool arithmetic = false;
  int restart_rows = 0;
};

// A picture with detail everywhere (so that blocks have many coefficients)
// over a gradient, the same every run.
std::uint8_t texture(std::uint32_t x, std::uint32_t y, int channel) {
  std::uint32_t n = x * 374761393u + y * 668265263u + static_cast<std::uint32_t>(channel) * 2246822519u;
  n = (n ^ (n >> 13)) * 1274126177u;
  return static_cast<std::uint8_t>(((n >> 24) & 0x7F) +
                                   (x * 3 + y * 2 + static_cast<std::uint32_t>(channel) * 40) % 128);
}

Bytes compress(std::uint32_t w, std::uint32_t h, const Encoding& e) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  const bool grey = e.h == 0;
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, e.quality, TRUE);
  if (!grey) {
    c.comp_info[0].h_samp_factor = e.h;
    c.comp_info[0].v_samp_factor = e.v;
  }
  c.optimize_coding = e.optimize ? TRUE : FALSE;
  c.arith_code = e.arithmetic ? TRUE : FALSE;
  c.restart_in_rows = e.restart_rows;
  if (e.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(std::size_t{w} * static_cast<std::size_t>(c.input_components));
  while (c.next_scanline < h) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (int k = 0; k < c.input_components; ++k) {
        row[std::size_t{x} * static_cast<std::size_t>(c.input_components) + static_cast<std::size_t>(k)] =
            texture(x, c.next_scanline, k);
      }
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

// libjpeg's own decode at scale/8, as the printing code ran it before:
// whether it failed, and whether it warned that pixels are missing or wrong.
struct Reference {
  Image image;
  bool failed = false;
  bool lost = false;
};

using Session = testing::LibjpegSession;

// The scales the decoder takes: an eighth and a quarter.
constexpr unsigned kScales[] = {1, 2};

Reference libjpeg_reduced(const Bytes& jpeg, unsigned scale) {
  Reference ref;
  Session s;
  if (setjmp(s.jump)) {
    ref.failed = true;
    return ref;
  }
  s.read_header(jpeg, scale);
  jpeg_start_decompress(&s.c);
  ref.image.width = s.c.output_width;
  ref.image.height = s.c.output_height;
  ref.image.channels = 3;
  ref.image.pixels.resize(ref.image.stride() * ref.image.height);
  while (s.c.output_scanline < s.c.output_height) {
    JSAMPROW r = ref.image.pixels.data() + std::size_t{s.c.output_scanline} * ref.image.stride();
    jpeg_read_scanlines(&s.c, &r, 1);
  }
  jpeg_finish_decompress(&s.c);
  ref.lost = s.lost;
  return ref;
}

// The header as the printing code reads it, then the decoder under test.
std::optional<Image> reduced(const Bytes& jpeg, unsigned scale, std::size_t split,
                             const std::optional<PixelRect>& part = std::nullopt) {
  Session s;
  if (setjmp(s.jump)) return std::nullopt;
  s.read_header(jpeg, scale);
  const auto data = s.picture_data();
  return decode_jpeg_reduced(s.c, data, std::min(split, data.size() - 1), part);
}

std::size_t picture_data_size(const Bytes& jpeg) {
  Session s;
  if (setjmp(s.jump)) return 0;
  s.read_header(jpeg);
  return s.picture_data().size();
}

bool same(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.channels == b.channels && a.pixels == b.pixels;
}

TEST(JpegReduced, GivesLibjpegsPixelsWhereverTheSecondThreadStarts) {
  const struct {
    const char* what;
    std::uint32_t w, h;
    Encoding e;
  } cases[] = {
      {"one pixel, 4:2:0", 1, 1, {}},
      {"one pixel, grey", 1, 1, {.h = 0}},
      {"odd sizes, 4:2:0", 37, 23, {.quality = 95}},
      {"4:4:4 at quality 100: large coefficients, samples past 0 and 255", 40, 33, {.h = 1, .v = 1, .quality = 100}},
      {"4:2:0 at quality 100", 64, 48, {.quality = 100}},
      {"4:2:0, optimised tables, quality 20", 130, 70, {.quality = 20, .optimize = true}},
      {"grey, optimised tables", 90, 61, {.h = 0, .optimize = true}},
  };
  for (const auto& c : cases) {
    const Bytes jpeg = compress(c.w, c.h, c.e);
    for (const unsigned scale : kScales) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(scale) + "/8");
      const Reference ref = libjpeg_reduced(jpeg, scale);
      ASSERT_FALSE(ref.failed || ref.lost);
      // One thread alone, then the second thread started at each byte of the
      // picture data in turn: at a code's start or in the middle of one.
      const std::size_t n = picture_data_size(jpeg);
      const std::size_t step = std::max<std::size_t>(1, n / 150);
      for (std::size_t split = 0; split < n; split = split == 0 ? 1 : split + step) {
        auto got = reduced(jpeg, scale, split);
        ASSERT_TRUE(got.has_value()) << "second thread from byte " << split << " of " << n;
        ASSERT_TRUE(same(*got, ref.image)) << "second thread from byte " << split << " of " << n;
      }
    }
  }
}

TEST(JpegReduced, LeavesOtherKindsOfJpegToLibjpeg) {
  const struct {
    const char* what;
    Encoding e;
  } cases[] = {
      {"progressive", {.progressive = true}},
      {"arithmetic coding", {.arithmetic = true}},
      {"restart markers", {.restart_rows = 1}},
      {"4:2:2", {.h = 2, .v = 1}},
      {"4:4:0", {.h = 1, .v = 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes jpeg = compress(96, 64, c.e);
    for (const unsigned scale : kScales) {
      ASSERT_FALSE(libjpeg_reduced(jpeg, scale).failed);
      EXPECT_FALSE(reduced(jpeg, scale, 0).has_value());
      EXPECT_FALSE(reduced(jpeg, scale, jpeg.size() / 2).has_value());
    }
  }
}

// Damaged files either decode exactly as libjpeg decodes them without a
// warning of lost pixels, or are left to libjpeg, which says what is wrong.
TEST(JpegReduced, DamagedDataIsLibjpegsOwnResultOrLeftToIt) {
  const Bytes good = compress(160, 96, {.quality = 90});
  const std::size_t data = good.size() - picture_data_size(good);  // the picture data's first byte
  const auto cut = [&](double at) {
    return Bytes(good.begin(), good.begin() + static_cast<long>(data + (good.size() - data) * at));
  };
  const auto flipped = [&](double at) {
    Bytes b = good;
    b[data + static_cast<std::size_t>((good.size() - 2 - data) * at)] ^= 0x5A;
    return b;
  };
  const auto before_end = [&](Bytes insert) {
    Bytes b = good;
    b.insert(b.end() - 2, insert.begin(), insert.end());
    return b;
  };
  // An image start where its end should be.
  Bytes other_marker(good.begin(), good.end() - 1);
  other_marker.push_back(0xD8);
  Bytes trailing = good;
  trailing.insert(trailing.end(), {0x12, 0x34, 0xFF});

  const struct {
    const char* what;
    Bytes jpeg;
    bool decodes;  // what this decoder must make of it
  } cases[] = {
      {"cut at a quarter", cut(0.25), false},
      {"cut at a half", cut(0.5), false},
      {"cut just before its end marker", cut(0.999), false},
      {"a byte changed early", flipped(0.1), false},
      {"a byte changed in the middle", flipped(0.5), false},
      {"a byte changed near the end", flipped(0.97), false},
      {"another marker where the end should be", other_marker, false},
      {"stray bytes before the end marker", before_end({0x00, 0x11, 0x22}), true},
      {"fill bytes before the end marker", before_end({0xFF, 0xFF}), true},
      {"bytes after the end marker", trailing, true},
  };
  for (const auto& c : cases) {
    for (const unsigned scale : kScales) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(scale) + "/8");
      const Reference ref = libjpeg_reduced(c.jpeg, scale);
      for (std::size_t split : {std::size_t{0}, (c.jpeg.size() - data) / 2, (c.jpeg.size() - data) / 5}) {
        SCOPED_TRACE("second thread from byte " + std::to_string(split));
        const auto got = reduced(c.jpeg, scale, split);
        if (c.decodes) {
          ASSERT_TRUE(got.has_value());
        }
        if (!got) continue;
        ASSERT_FALSE(ref.failed || ref.lost);
        ASSERT_TRUE(same(*got, ref.image));
      }
    }
  }
}

// A part is made unit by unit, on two threads when the data was read on two:
// at any offset (a unit of 4:2:0 is 2 × 2 pixels at an eighth and 4 × 4 at
// a quarter, so odd ones start and end inside units), it must be exactly
// those rows and columns of libjpeg's whole picture.
TEST(JpegReduced, APartIsThoseRowsAndColumnsOfLibjpegsPicture) {
  const struct {
    const char* name;
    Encoding encoding;
  } layouts[] = {{"4:2:0", {}}, {"4:4:4", {.h = 1, .v = 1}}, {"grey", {.h = 0}}};
  const struct {
    unsigned scale;
    std::uint32_t width, height;  // libjpeg's picture at that scale
  } scales[] = {{1, 101, 77}, {2, 201, 153}};
  for (const auto& layout : layouts) {
    const Bytes jpeg = compress(803, 611, layout.encoding);
    for (const auto& sc : scales) {
      const std::string what = std::string(layout.name) + " at " + std::to_string(sc.scale) + "/8";
      const Reference ref = libjpeg_reduced(jpeg, sc.scale);
      ASSERT_FALSE(ref.failed || ref.lost) << what;
      ASSERT_EQ(ref.image.width, sc.width);
      ASSERT_EQ(ref.image.height, sc.height);
      const std::uint32_t w = sc.width, h = sc.height;
      const PixelRect parts[] = {{0, 0, w, h},         {1, 3, 7, 9},  {37, 20, 64, 57},
                                 {w - 1, h - 1, 1, 1}, {0, 41, w, 1}, {w - 10, h - 6, 10, 6}};
      for (const std::size_t split : {std::size_t{0}, picture_data_size(jpeg) / 2}) {
        for (const PixelRect& part : parts) {
          const auto got = reduced(jpeg, sc.scale, split, part);
          ASSERT_TRUE(got) << what;
          ASSERT_EQ(got->width, part.width);
          ASSERT_EQ(got->height, part.height);
          for (std::uint32_t y = 0; y < part.height; ++y) {
            ASSERT_EQ(0, std::memcmp(got->pixels.data() + std::size_t{y} * got->stride(),
                                     ref.image.pixels.data() + std::size_t{part.y + y} * ref.image.stride() +
                                         std::size_t{part.x} * 3,
                                     got->stride()))
                << what << ", split " << split << ", part at " << part.x << "," << part.y << ": row " << y;
          }
        }
      }
    }
  }
}

// A camera-sized file through the printing code: read from its file, split
// between two threads as a print does, whole and in part.
TEST(JpegReduced, APhotoFileDecodesOnTwoThreadsAsLibjpegDoes) {
  const Bytes jpeg = compress(1600, 1200, {.quality = 95});
  // Big enough for a print to start the second thread (from a megabyte of
  // picture data, where there are two cores); not asked of jpeg_reduced_split,
  // whose answer also depends on the machine's cores.
  ASSERT_GE(picture_data_size(jpeg), std::size_t{1} << 20);
  const auto path = std::filesystem::temp_directory_path() / "lumora-reduced-test.jpg";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<long>(jpeg.size()));

  // The size asked picks the scale. A part's pixels are the whole decode's,
  // from a column at a unit's edge (a unit of 4:2:0 colour is two samples wide
  // at an eighth, four at a quarter), as libjpeg's own cropping starts.
  const struct {
    unsigned scale;
    std::uint32_t need_width, need_height, unit;
  } cases[] = {{1, 200, 150, 2}, {2, 400, 300, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale) + "/8");
    const Reference ref = libjpeg_reduced(jpeg, c.scale);
    ASSERT_FALSE(ref.failed || ref.lost);
    auto file = PhotoFile::open(path.string());
    ASSERT_TRUE(file) << file.error();
    auto whole = file->decode(c.need_width, c.need_height);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_TRUE(same(*whole, ref.image));

    auto again = PhotoFile::open(path.string());
    ASSERT_TRUE(again) << again.error();
    auto part = again->decode_region({555, 333, 400, 300}, c.need_width, c.need_height);
    ASSERT_TRUE(part) << part.error();
    EXPECT_EQ(part->x % c.unit, 0u);
    EXPECT_EQ(part->whole_width, ref.image.width);
    for (std::uint32_t y = 0; y < part->image.height; ++y) {
      ASSERT_EQ(0, std::memcmp(part->image.pixels.data() + std::size_t{y} * part->image.stride(),
                               ref.image.pixels.data() + std::size_t{part->y + y} * ref.image.stride() + part->x * 3,
                               part->image.stride()))
          << "row " << y;
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace lumora::printing
