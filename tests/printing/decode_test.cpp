#include "printing/decode.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <utility>
#include <vector>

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
      {"jpeg cut in half", Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)),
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

// A folder of its own under the test's temporary folder, removed afterwards.
class Scratch {
 public:
  Scratch() : root_(std::filesystem::temp_directory_path() / ("photo-file-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(root_);
  }
  ~Scratch() { std::filesystem::remove_all(root_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string file(const std::string& name, const Bytes& bytes) const {
    const auto path = root_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

 private:
  std::filesystem::path root_;
};

// Pixels that compress badly, so that the files run to hundreds of kilobytes
// and the decoder reads well past the file's first piece.
Rgba speckle(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ ((x + y) * 83492791u);
  return {std::uint8_t(h), std::uint8_t(h >> 8), std::uint8_t(h >> 16), std::uint8_t(128 + (h >> 25))};
}

// The JPEG with `count` comment segments of 60,000 bytes after its start
// marker: a header longer than the first piece of the file.
Bytes with_long_header(const Bytes& jpeg, int count) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (int i = 0; i < count; ++i) {
    const std::size_t length = 60000 + 2;
    out.insert(out.end(), {0xFF, 0xFE, std::uint8_t(length >> 8), std::uint8_t(length & 0xFF)});
    out.insert(out.end(), 60000, std::uint8_t('c'));
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST(PhotoFile, ReadAsItIsDecodedGivesWhatTheWholeFileGives) {
  Scratch scratch;
  const Bytes big = encode_jpeg(900, 700, speckle);
  ASSERT_GT(big.size(), 400'000u);
  const struct {
    const char* what;
    Bytes bytes;
    std::uint32_t min_w, min_h;
  } cases[] = {
      {"a JPEG streamed after its first piece", big, 0, 0},
      {"the same at a reduced scale", big, 200, 150},
      {"turned by its EXIF orientation", with_exif_orientation(big, 6), 300, 400},
      {"its header longer than the first piece", with_long_header(with_exif_orientation(big, 3), 3), 0, 0},
      {"a small JPEG, whole in the first piece", encode_jpeg(32, 16, speckle), 0, 0},
      {"a PNG", rgba_png(500, 400, speckle), 0, 0},
  };
  for (const auto& c : cases) {
    const std::string path = scratch.file("photo", c.bytes);
    auto file = PhotoFile::open(path);
    ASSERT_TRUE(file) << c.what << ": " << file.error();
    auto info = file->probe();
    auto expected_info = probe_image(c.bytes);
    ASSERT_TRUE(info && expected_info) << c.what;
    EXPECT_EQ(info->width, expected_info->width) << c.what;
    EXPECT_EQ(info->height, expected_info->height) << c.what;
    EXPECT_EQ(info->orientation, expected_info->orientation) << c.what;
    auto image = file->decode(c.min_w, c.min_h);
    auto expected = decode_image(c.bytes, c.min_w, c.min_h);
    ASSERT_TRUE(image) << c.what << ": " << image.error();
    ASSERT_TRUE(expected) << c.what;
    EXPECT_EQ(image->width, expected->width) << c.what;
    EXPECT_EQ(image->height, expected->height) << c.what;
    EXPECT_EQ(image->channels, expected->channels) << c.what;
    EXPECT_TRUE(image->pixels == expected->pixels) << c.what;
  }

  // A part, read as it is decoded.
  const Bytes turned = with_exif_orientation(big, 6);
  auto file = PhotoFile::open(scratch.file("photo", turned));
  ASSERT_TRUE(file);
  const PixelRect part{100, 200, 300, 250};
  auto got = file->decode_region(part, 150, 120);
  auto expected = decode_region(turned, part, 150, 120);
  ASSERT_TRUE(got && expected);
  EXPECT_EQ(got->x, expected->x);
  EXPECT_EQ(got->y, expected->y);
  EXPECT_EQ(got->image.width, expected->image.width);
  EXPECT_TRUE(got->image.pixels == expected->image.pixels);
}

// What a decode tells its watcher. At each report, the last row it names is
// kept as it stands then, to be held to the picture the decode returns.
class RowLog final : public RowWatcher {
 public:
  void start(const Image& image) override {
    ++starts;
    image_ = &image;
    size = {image.width, image.height};
  }
  void rows_done(std::uint32_t rows) override {
    EXPECT_GT(rows, told);
    EXPECT_LE(rows, image_->height);
    told = rows;
    const std::uint8_t* row = image_->pixels.data() + std::size_t{rows - 1} * image_->stride();
    kept.emplace_back(rows - 1, std::vector<std::uint8_t>(row, row + image_->stride()));
  }
  void end(bool complete) override {
    ++ends;
    completed = complete;
  }

  int starts = 0, ends = 0;
  bool completed = false;
  std::pair<std::uint32_t, std::uint32_t> size;
  std::uint32_t told = 0;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> kept;

 private:
  const Image* image_ = nullptr;
};

TEST(PhotoFile, TellsOfRowsOnlyWhereTheyAreWrittenInTheirFinalPlace) {
  Scratch scratch;
  const Bytes big = encode_jpeg(900, 700, speckle, 90, TJSAMP_420);
  const struct {
    const char* what;
    Bytes bytes;
    std::uint32_t min_w, min_h;
    bool told;
  } cases[] = {
      {"a JPEG streamed from the file at 3/8", big, 300, 200, true},
      {"the same at full size", big, 0, 0, true},
      {"a small JPEG, whole in the first piece", encode_jpeg(32, 16, speckle), 0, 0, true},
      {"turned by its EXIF orientation", with_exif_orientation(big, 6), 300, 400, false},
      {"mirrored by its EXIF orientation", with_exif_orientation(big, 2), 0, 0, false},
      {"at 1/8, by the two-thread decoder", big, 100, 80, false},
      {"a PNG", rgba_png(500, 400, speckle), 0, 0, false},
  };
  for (const auto& c : cases) {
    auto file = PhotoFile::open(scratch.file("photo", c.bytes));
    ASSERT_TRUE(file) << c.what;
    RowLog log;
    auto image = file->decode(c.min_w, c.min_h, &log);
    ASSERT_TRUE(image) << c.what << ": " << image.error();
    auto expected = decode_image(c.bytes, c.min_w, c.min_h);
    ASSERT_TRUE(expected) << c.what;
    EXPECT_TRUE(image->pixels == expected->pixels) << c.what;
    if (!c.told) {
      EXPECT_EQ(log.starts + log.ends, 0) << c.what;
      continue;
    }
    EXPECT_EQ(log.starts, 1) << c.what;
    EXPECT_EQ(log.ends, 1) << c.what;
    EXPECT_TRUE(log.completed) << c.what;
    EXPECT_EQ(log.size, std::make_pair(image->width, image->height)) << c.what;
    EXPECT_EQ(log.told, image->height) << c.what;
    for (const auto& [y, row] : log.kept) {
      ASSERT_TRUE(std::equal(row.begin(), row.end(), image->pixels.begin() + std::ptrdiff_t(y * image->stride())))
          << c.what << ": row " << y << " changed after it was reported";
    }
  }

  // A photo cut short: the watcher hears that the decode failed.
  const Bytes cut(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(big.size() / 2));
  auto file = PhotoFile::open(scratch.file("cut.jpg", cut));
  ASSERT_TRUE(file);
  RowLog log;
  EXPECT_FALSE(file->decode(0, 0, &log));
  EXPECT_EQ(log.starts, 1);
  EXPECT_EQ(log.ends, 1);
  EXPECT_FALSE(log.completed);
}

TEST(DecodeRegion, ThePartsPixelsAreTheWholeDecodesAtEveryOrientationAndScale) {
  // Colour subsampled 2 × 2 and changing from pixel to pixel: where the
  // smoothing of the colour or a block boundary treats the decoded part's
  // edge as the picture's, the part's pixels would differ.
  const Bytes jpeg = encode_jpeg(640, 400, speckle, 90, TJSAMP_420);
  for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
    const Bytes tagged = with_exif_orientation(jpeg, orientation);
    const bool turned = orientation >= 5;
    const std::uint32_t w = turned ? 400 : 640, h = turned ? 640 : 400;
    const PixelRect parts[] = {
        {0, 0, w, h}, {0, 0, 37, 53}, {w - 45, h - 61, 45, 61}, {101, 77, 203, 150}, {w / 2, 0, 1, h},
    };
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{0, 0}, {w / 4, h / 4}, {w / 8 + 1, h / 8}};
    for (const auto& part : parts) {
      for (const auto& [min_w, min_h] : sizes) {
        const std::string what = "orientation " + std::to_string(orientation) + ", part at " + std::to_string(part.x) +
                                 "," + std::to_string(part.y) + " of " + std::to_string(part.width) + " x " +
                                 std::to_string(part.height) + ", at least " + std::to_string(min_w) + " x " +
                                 std::to_string(min_h);
        auto whole = decode_image(tagged, min_w, min_h);
        auto got = decode_region(tagged, part, min_w, min_h);
        ASSERT_TRUE(whole && got) << what;
        ASSERT_EQ(got->whole_width, whole->width) << what;
        ASSERT_EQ(got->whole_height, whole->height) << what;
        // The part at the decoded scale, in whole pixels.
        const std::uint64_t x0 = std::uint64_t{part.x} * whole->width / w;
        const std::uint64_t y0 = std::uint64_t{part.y} * whole->height / h;
        const std::uint64_t x1 = (std::uint64_t{part.x + part.width} * whole->width + w - 1) / w;
        const std::uint64_t y1 = (std::uint64_t{part.y + part.height} * whole->height + h - 1) / h;
        ASSERT_LE(got->x, x0) << what;
        ASSERT_LE(got->y, y0) << what;
        ASSERT_GE(got->x + got->image.width, x1) << what;
        ASSERT_GE(got->y + got->image.height, y1) << what;
        int differing = 0;
        for (auto y = y0; y < y1; ++y) {
          for (auto x = x0; x < x1; ++x) {
            differing +=
                pixel(got->image, static_cast<std::uint32_t>(x - got->x), static_cast<std::uint32_t>(y - got->y)) !=
                pixel(*whole, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
          }
        }
        EXPECT_EQ(differing, 0) << what;
        // A part of the picture decodes less than the whole picture.
        if (part.width < w / 2) {
          EXPECT_LT(got->image.width, whole->width) << what;
        }
        if (part.height < h / 2) {
          EXPECT_LT(got->image.height, whole->height) << what;
        }
      }
    }
  }
}

TEST(PhotoFile, MissingCutShortAndShrinkingFilesFailWithTheirReason) {
  Scratch scratch;
  const Bytes big = encode_jpeg(900, 700, speckle);

  auto missing = PhotoFile::open(scratch.file("photo", big) + ".missing");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();

  // Cut short on disk: the decoder's own text, as for the same bytes in memory.
  const Bytes cut(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(big.size() / 2));
  auto file = PhotoFile::open(scratch.file("cut.jpg", cut));
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->probe());
  auto image = file->decode();
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), decode_image(cut).error());
  EXPECT_EQ(image.error(), "The image is damaged: the JPEG file ends before the picture does");

  // Cut short after it was opened (a re-save, a dropped share): the reason
  // is the shrinking, not a damaged photo; and a second decode is refused.
  const std::string path = scratch.file("shrinks.jpg", big);
  auto shrinking = PhotoFile::open(path);
  ASSERT_TRUE(shrinking);
  ASSERT_TRUE(shrinking->probe());
  std::filesystem::resize_file(path, big.size() / 2);
  auto shrunk = shrinking->decode();
  ASSERT_FALSE(shrunk);
  EXPECT_EQ(shrunk.error(), platform::kShrankText);
  EXPECT_FALSE(shrinking->decode());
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
