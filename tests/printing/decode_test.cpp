#include "printing/decode.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "fixtures.hpp"
#include "printing/data_url.hpp"

namespace lumora::printing {
namespace {

using namespace lumora::testing;

Rgba pixel(const Image& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = img.pixels.data() + (std::size_t{y} * img.width + x) * img.channels;
  return {p[0], p[1], p[2], img.channels == 4 ? p[3] : std::uint8_t{255}};
}

TEST(DecodeImage, EveryPngPixelLayoutBecomes8BitChannels) {
  const struct {
    const char* what;
    std::uint8_t type, depth;
    std::vector<std::uint8_t> first_sample;  // the first pixel's samples
    Rgba expected;
    std::vector<Rgba> palette;
  } cases[] = {
      {"grey 8", SPNG_COLOR_TYPE_GRAYSCALE, 8, {100}, {100, 100, 100, 255}, {}},
      {"grey 16", SPNG_COLOR_TYPE_GRAYSCALE, 16, {0x64, 0x64}, {100, 100, 100, 255}, {}},
      {"grey+alpha 8", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, {100, 50}, {100, 100, 100, 50}, {}},
      {"grey+alpha 16", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16, {0x64, 0x64, 0x32, 0x32}, {100, 100, 100, 50}, {}},
      {"rgb 8", SPNG_COLOR_TYPE_TRUECOLOR, 8, {10, 20, 30}, {10, 20, 30, 255}, {}},
      {"rgb 16", SPNG_COLOR_TYPE_TRUECOLOR, 16, {10, 10, 20, 20, 30, 30}, {10, 20, 30, 255}, {}},
      {"rgba 8", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, {10, 20, 30, 40}, {10, 20, 30, 40}, {}},
      {"rgba 16", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, {10, 10, 20, 20, 30, 30, 40, 40}, {10, 20, 30, 40}, {}},
      {"palette", SPNG_COLOR_TYPE_INDEXED, 8, {1}, {1, 2, 3, 77}, {{9, 9, 9, 255}, {1, 2, 3, 77}}},
  };
  for (const auto& c : cases) {
    // Two pixels: the sample under test, then a zero one.
    std::vector<std::uint8_t> samples = c.first_sample;
    samples.resize(c.first_sample.size() * 2, 0);
    const Bytes png = encode_png(2, 1, c.type, c.depth, samples, c.palette);
    auto img = decode_image(png);
    ASSERT_TRUE(img) << c.what << ": " << img.error();
    EXPECT_EQ(img->width, 2u);
    EXPECT_EQ(img->height, 1u);
    EXPECT_EQ(pixel(*img, 0, 0), c.expected) << c.what;
  }
}

// The PNG with one bit of its header chunk's checksum flipped.
Bytes with_bad_header_crc(Bytes png) {
  png[8 + 8 + 13 + 3] ^= 1;
  return png;
}

TEST(DecodeImage, RefusesUnknownDamagedAndOversizedImages) {
  const Bytes png = solid_png(4, 4, {1, 2, 3, 255});
  const Bytes jpeg = encode_jpeg(16, 16, [](auto, auto) { return Rgba{200, 10, 10, 255}; });

  // A PNG header declaring 20000 × 20000 pixels, with a valid checksum.
  Bytes huge_png(png.begin(), png.begin() + 33);
  const std::uint8_t dims[8] = {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20};
  std::copy(dims, dims + 8, huge_png.begin() + 16);
  const uLong crc = crc32(0, huge_png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) huge_png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  // A JPEG whose frame header declares 20000 × 20000.
  Bytes huge_jpeg = jpeg;
  for (std::size_t i = 2; i + 9 < huge_jpeg.size(); ++i) {
    if (huge_jpeg[i] == 0xFF && huge_jpeg[i + 1] == 0xC0) {
      huge_jpeg[i + 5] = 0x4E, huge_jpeg[i + 6] = 0x20, huge_jpeg[i + 7] = 0x4E, huge_jpeg[i + 8] = 0x20;
      break;
    }
  }

  const struct {
    const char* what;
    Bytes bytes;
    const char* error_piece;
  } cases[] = {
      {"nothing", {}, "The image format could not be determined"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "The image format could not be determined"},
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "The image format could not be determined"},
      {"png cut short", Bytes(png.begin(), png.begin() + 40), "The PNG image is damaged (the file ends before"},
      {"png signature only", Bytes(png.begin(), png.begin() + 8), "The PNG image is damaged ("},
      {"png with a bad checksum", with_bad_header_crc(png), "The PNG image is damaged (bad checksum)"},
      {"jpeg start only", Bytes(jpeg.begin(), jpeg.begin() + 3), "The image is damaged: "},
      {"jpeg cut in half", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
       "The image is damaged: the JPEG file ends before the picture does"},
      {"png 400 MP", huge_png, "20000 × 20000 pixels, more than the limit of 200 megapixels"},
      {"jpeg 400 MP", huge_jpeg, "20000 × 20000 pixels, more than the limit of 200 megapixels"},
  };
  for (const auto& c : cases) {
    auto r = decode_image(c.bytes);
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().find(c.error_piece), std::string::npos) << c.what << ": " << r.error();
  }
}

TEST(DecodeImage, JpegTurnedUprightByItsExifOrientation) {
  // 32 × 16: red on the left half, blue on the right.
  const Bytes jpeg = encode_jpeg(32, 16, [](std::uint32_t x, std::uint32_t) {
    return x < 16 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
  });
  const struct {
    std::uint16_t orientation;
    bool big_endian;
    std::uint32_t width, height;
    std::uint32_t red_x, red_y, blue_x, blue_y;  // a clearly red and a clearly blue pixel
  } cases[] = {
      {1, false, 32, 16, 4, 8, 28, 8}, {2, false, 32, 16, 28, 8, 4, 8}, {3, true, 32, 16, 28, 8, 4, 8},
      {4, false, 32, 16, 4, 8, 28, 8}, {5, false, 16, 32, 8, 4, 8, 28}, {6, true, 16, 32, 8, 4, 8, 28},
      {7, false, 16, 32, 8, 28, 8, 4}, {8, false, 16, 32, 8, 28, 8, 4}, {9, false, 32, 16, 4, 8, 28, 8},
  };
  for (const auto& c : cases) {
    const Bytes tagged = with_exif_orientation(jpeg, c.orientation, c.big_endian);
    auto info = probe_image(tagged);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->width, c.width) << c.orientation;
    auto img = decode_image(tagged);
    ASSERT_TRUE(img) << img.error();
    ASSERT_EQ(img->width, c.width) << c.orientation;
    ASSERT_EQ(img->height, c.height) << c.orientation;
    const Rgba red = pixel(*img, c.red_x, c.red_y), blue = pixel(*img, c.blue_x, c.blue_y);
    EXPECT_GT(red.r, 200) << c.orientation;
    EXPECT_LT(red.b, 60) << c.orientation;
    EXPECT_GT(blue.b, 200) << c.orientation;
    EXPECT_LT(blue.r, 60) << c.orientation;
  }
}

TEST(DecodeImage, ReducedScaleKeepsAtLeastTheAskedSize) {
  const Bytes jpeg = encode_jpeg(800, 600, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{std::uint8_t(x), std::uint8_t(y), 128, 255};
  });
  const struct {
    std::uint32_t min_w, min_h, width, height;
  } cases[] = {{0, 0, 800, 600},   {100, 75, 100, 75}, {101, 1, 200, 150},
               {1, 300, 400, 300}, {700, 1, 700, 525}, {900, 900, 800, 600}};
  for (const auto& c : cases) {
    auto img = decode_image(jpeg, c.min_w, c.min_h);
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(img->width, c.width) << c.min_w << "x" << c.min_h;
    EXPECT_EQ(img->height, c.height) << c.min_w << "x" << c.min_h;
  }
  // The asked size is in upright pixels: a quarter turn swaps it.
  auto turned = decode_image(with_exif_orientation(jpeg, 6), 75, 101);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->width, 150u);
  EXPECT_EQ(turned->height, 200u);
}

TEST(DataUrlImage, OnlyTheSecondPieceCountsAndItMustBeStrictBase64) {
  const Bytes png = solid_png(3, 2, {0, 128, 255, 255});
  const std::string b64 = base64_encode(png);
  const struct {
    std::string url;
    const char* error_piece;  // nullptr: decodes to the 3 × 2 image
  } cases[] = {
      {"data:image/png;base64," + b64, nullptr},
      {"data:image/jpeg;base64," + b64, nullptr},  // the MIME type is not looked at
      {"anything at all," + b64, nullptr},
      {"," + b64 + ",ignored,pieces", nullptr},
      {"no comma " + b64, "invalid data url"},
      {"", "invalid data url"},
      {"data:image/png;base64,", "The image format could not be determined"},
      {"data:image/png;base64," + b64.substr(0, 8) + "\n" + b64.substr(8), "a line break"},
      {"data:image/png;base64," + b64.substr(0, 8) + " " + b64.substr(8), "a space"},
      {"data:image/png;base64," + b64 + "=", "Invalid Base64"},
  };
  for (const auto& c : cases) {
    auto r = decode_data_url_image(c.url);
    if (!c.error_piece) {
      ASSERT_TRUE(r) << c.url.substr(0, 30) << ": " << r.error();
      EXPECT_EQ(r->width, 3u);
      EXPECT_EQ(pixel(*r, 2, 1), (Rgba{0, 128, 255, 255}));
    } else {
      ASSERT_FALSE(r) << c.url.substr(0, 30);
      EXPECT_NE(r.error().find(c.error_piece), std::string::npos) << r.error();
    }
  }
}

}  // namespace
}  // namespace lumora::printing
