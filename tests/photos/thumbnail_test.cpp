#include "photos/thumbnail.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "photos/commands.hpp"
#include "platform/thumbnail_files.hpp"
#include "printing/data_url.hpp"
#include "printing/fixtures.hpp"
#include "temp_tree.hpp"

namespace lumora::photos {
namespace {

using testing::Bytes;
using testing::Rgba;
using testing::TempTree;

constexpr Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kWhite{255, 255, 255, 255};

std::string as_text(const Bytes& b) { return {b.begin(), b.end()}; }

// Left half red, right half blue.
Bytes halves_jpeg(std::uint32_t w, std::uint32_t h) {
  return testing::encode_jpeg(w, h, [w](std::uint32_t x, std::uint32_t) { return x < w / 2 ? kRed : kBlue; });
}

bool near(Rgba a, Rgba b) {
  auto d = [](int x, int y) { return std::abs(x - y) <= 40; };
  return d(a.r, b.r) && d(a.g, b.g) && d(a.b, b.b) && d(a.a, b.a);
}

Rgba pixel(const printing::Image& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = img.pixels.data() + std::size_t{y} * img.stride() + std::size_t{x} * img.channels;
  return {p[0], p[1], p[2], img.channels == 4 ? p[3] : std::uint8_t{255}};
}

std::string mime_of(const std::string& url) { return url.substr(5, url.find(';') - 5); }

// An RGB PNG carrying text chunks, as another program would write a thumbnail.
Bytes png_with_text(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rgb,
                    std::vector<std::pair<std::string, std::string>> text) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{w, h, 8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
  spng_set_ihdr(ctx, &ihdr);
  std::vector<spng_text> chunks(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::snprintf(chunks[i].keyword, sizeof chunks[i].keyword, "%s", text[i].first.c_str());
    chunks[i].type = SPNG_TEXT;
    chunks[i].text = text[i].second.data();
    chunks[i].length = text[i].second.size();
  }
  spng_set_text(ctx, chunks.data(), static_cast<std::uint32_t>(chunks.size()));
  if (int r = spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
    throw std::runtime_error(spng_strerror(r));
  }
  std::size_t len = 0;
  int err = 0;
  void* buf = spng_get_png_buffer(ctx, &len, &err);
  Bytes out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
  std::free(buf);
  spng_ctx_free(ctx);
  return out;
}

// Every test gets a shared thumbnail folder of its own.
class Thumbnails : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_CACHE_HOME")) old_ = old;
    ::setenv("XDG_CACHE_HOME", (tree_.root() / "cache").c_str(), 1);
  }
  void TearDown() override {
    if (old_)
      ::setenv("XDG_CACHE_HOME", old_->c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
  }

  std::string photo(const std::string& name, const Bytes& bytes) const {
    return tree_.file(name, as_text(bytes)).string();
  }

  printing::Image decoded(const Thumbnail& t) const {
    auto img = printing::decode_data_url_image(t.dataUrl);
    EXPECT_TRUE(img) << img.error();
    return img ? *img : printing::Image{};
  }

  TempTree tree_;
  std::optional<std::string> old_;
};

TEST_F(Thumbnails, UprightByExifOrientationWithTheOriginalsUprightSize) {
  const struct {
    int orientation;
    std::uint32_t w, h;  // upright size of a 64 × 32 photo
    Rgba first, last;    // colour at the start and end of the upright picture's longer axis
  } cases[] = {
      {1, 64, 32, kRed, kBlue},  // as stored
      {3, 64, 32, kBlue, kRed},  // half a turn
      {6, 32, 64, kRed, kBlue},  // a quarter turn clockwise: the left edge becomes the top
      {8, 32, 64, kBlue, kRed},  // a quarter turn anticlockwise: the left edge becomes the bottom
  };
  for (std::uint32_t side : {256u, 40u}) {  // through the shared folder and through memory
    for (const auto& c : cases) {
      SCOPED_TRACE("orientation " + std::to_string(c.orientation) + ", maxSide " + std::to_string(side));
      const auto path =
          photo("o" + std::to_string(c.orientation) + ".jpg",
                testing::with_exif_orientation(halves_jpeg(64, 32), static_cast<std::uint16_t>(c.orientation)));
      ThumbnailCache cache;
      auto t = cache.get(path, side);
      ASSERT_TRUE(t) << t.error();
      EXPECT_EQ(t->width, c.w);
      EXPECT_EQ(t->height, c.h);
      EXPECT_EQ(mime_of(t->dataUrl), "image/jpeg");
      const auto img = decoded(*t);
      const std::uint32_t scale_w = side >= 64 ? c.w : c.w * side / 64, scale_h = side >= 64 ? c.h : c.h * side / 64;
      ASSERT_EQ(img.width, scale_w);
      ASSERT_EQ(img.height, scale_h);
      const bool wide = img.width > img.height;
      const Rgba first = pixel(img, 1, 1);
      const Rgba last = wide ? pixel(img, img.width - 2, img.height / 2) : pixel(img, img.width / 2, img.height - 2);
      EXPECT_TRUE(near(first, c.first)) << int(first.r) << "," << int(first.g) << "," << int(first.b);
      EXPECT_TRUE(near(last, c.last)) << int(last.r) << "," << int(last.g) << "," << int(last.b);
    }
  }
}

TEST_F(Thumbnails, LargePhotoIsReducedToMaxSideOnItsLongerSide) {
  const Bytes jpeg = halves_jpeg(1600, 900);
  const auto path = photo("big.jpg", jpeg);
  ThumbnailCache cache;
  for (std::uint32_t side : {256u, 300u, 1024u}) {
    auto t = cache.get(path, side);
    ASSERT_TRUE(t) << t.error();
    // Resampled while the file decodes, or after the photo was decoded from
    // memory: the same pixels.
    auto from_memory =
        render_thumbnail(std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()), side);
    ASSERT_TRUE(from_memory) << from_memory.error();
    EXPECT_EQ(t->dataUrl, *encode_data_url(from_memory->image)) << side;
    EXPECT_EQ(t->width, 1600u);
    EXPECT_EQ(t->height, 900u);
    const auto img = decoded(*t);
    EXPECT_EQ(img.width, side);
    EXPECT_EQ(img.height, (900 * side + 800) / 1600) << side;
    EXPECT_TRUE(near(pixel(img, 2, 2), kRed));
    EXPECT_TRUE(near(pixel(img, img.width - 3, 2), kBlue));
  }
  // Out of range sizes are refused by the command with a text naming the range.
  for (std::uint32_t side : {0u, 15u, 4097u}) {
    auto r = read_image_thumbnail(path, side);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "maxSide must be from 16 to 4096 pixels, not " + std::to_string(side));
  }
  auto ok = read_image_thumbnail(path, 16);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ((*ok)["width"], 1600);
  EXPECT_EQ((*ok)["height"], 900);
  EXPECT_TRUE((*ok)["dataUrl"].get<std::string>().starts_with("data:image/jpeg;base64,"));
}

// The standard sizes are written to the shared folder for other programs, a
// thumbnail already there is used as it is, and a changed photo is made again.
TEST_F(Thumbnails, SharedFolderIsUsedAndAChangedFileIsMadeAgain) {
  const auto path = photo("shop.jpg", testing::encode_jpeg(400, 200, [](auto, auto) { return kRed; }));
  const auto shared = platform::shared_thumbnail(path, "large");
  ASSERT_TRUE(shared);
  ThumbnailCache cache;

  auto first = cache.get(path, 256);
  ASSERT_TRUE(first) << first.error();
  cache.finish_writes();
  ASSERT_TRUE(std::filesystem::exists(shared->file));
  {
    std::ifstream in(shared->file, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), {});
    const auto png = testing::read_png(stored);
    EXPECT_EQ(png.image.width, 256u);
    EXPECT_EQ(png.image.height, 128u);
    EXPECT_EQ(std::filesystem::status(shared->file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_NE(stored.find("Thumb::URI"), std::string::npos);
    EXPECT_NE(stored.find(shared->uri), std::string::npos);
    const auto mtime = platform::file_stamp(path);
    ASSERT_TRUE(mtime);
    EXPECT_NE(stored.find("Thumb::MTime" + std::string(1, '\0') + std::to_string(mtime->mtime_seconds)),
              std::string::npos);
  }

  // Another program's valid thumbnail (no sizes recorded) is taken as it is:
  // here green, though the photo is red.
  const auto stamp = platform::file_stamp(path);
  ASSERT_TRUE(stamp);
  std::vector<std::uint8_t> green;
  for (int i = 0; i < 8 * 4; ++i) green.insert(green.end(), {0, 255, 0});
  const Bytes foreign =
      png_with_text(8, 4, green, {{"Thumb::URI", shared->uri}, {"Thumb::MTime", std::to_string(stamp->mtime_seconds)}});
  std::ofstream(shared->file, std::ios::binary | std::ios::trunc) << as_text(foreign);
  auto used = cache.get(path, 256);
  ASSERT_TRUE(used) << used.error();
  EXPECT_TRUE(near(pixel(decoded(*used), 4, 2), kGreen));
  EXPECT_EQ(used->width, 400u);  // from the photo's own header
  EXPECT_EQ(used->height, 200u);

  // The photo changes (a new modification time): the thumbnail is made again
  // and replaces the stale one, for the shared size and for a memory-only one.
  auto memory_first = cache.get(path, 100);
  ASSERT_TRUE(memory_first);
  EXPECT_TRUE(near(pixel(decoded(*memory_first), 50, 25), kRed));
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << as_text(testing::encode_jpeg(200, 400, [](auto, auto) { return kBlue; }));
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  for (std::uint32_t side : {256u, 100u}) {
    auto again = cache.get(path, side);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->width, 200u);
    EXPECT_EQ(again->height, 400u);
    const auto img = decoded(*again);
    EXPECT_EQ(img.height, side);
    EXPECT_TRUE(near(pixel(img, img.width / 2, img.height / 2), kBlue)) << side;
  }
  cache.finish_writes();
  std::ifstream in(shared->file, std::ios::binary);
  const std::string restored((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(testing::read_png(restored).image.height, 256u);
}

// The reply does not wait for the shared folder; its file follows, and is
// there at the latest once the cache has gone (the process's exit): for one
// photo, and for a burst that may outrun the writer (more than it keeps
// waiting in memory; the reading thread then writes its own).
TEST_F(Thumbnails, SharedFileIsWrittenAfterTheReplyAndBeforeTheCacheGoes) {
  const struct {
    std::string name;
    int photos;
    std::uint32_t side;
    bool finish;  // finish_writes() first, or only the cache's end
  } cases[] = {
      {"one, finished", 1, 256, true},
      {"one, cache gone", 1, 512, false},
      {"a burst of large ones", 16, 1024, false},
  };
  // Reduced to 1024, each leaves 1024 x 683 x 3 bytes waiting.
  const Bytes jpeg = halves_jpeg(2400, 1600);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> paths;
    {
      ThumbnailCache cache;
      for (int i = 0; i < c.photos; ++i) {
        paths.push_back(photo(c.name + std::to_string(i) + ".jpg", jpeg));
        auto t = cache.get(paths.back(), c.side);
        ASSERT_TRUE(t) << t.error();
        EXPECT_TRUE(near(pixel(decoded(*t), 2, 2), kRed));
      }
      if (c.finish) cache.finish_writes();
    }
    for (const auto& path : paths) {
      const auto shared = platform::shared_thumbnail(path, shared_size_folder(c.side));
      ASSERT_TRUE(shared);
      std::ifstream in(shared->file, std::ios::binary);
      const std::string stored((std::istreambuf_iterator<char>(in)), {});
      ASSERT_FALSE(stored.empty()) << path;
      const auto png = testing::read_png(stored);
      EXPECT_EQ(png.image.width, c.side);
      EXPECT_EQ(png.image.height, (c.side * 2 + 1) / 3);
      EXPECT_NE(stored.find(shared->uri), std::string::npos);
    }
  }
}

TEST_F(Thumbnails, TransparencyKeepsPngAndOpaquePngBecomesJpeg) {
  // Opaque white disc edge on a fully transparent black background: after
  // reduction the half-covered edge pixels must stay white, not turn grey.
  const auto transparent = photo("logo.png", testing::rgba_png(64, 64, [](std::uint32_t x, std::uint32_t) {
                                   return x < 32 ? Rgba{0, 0, 0, 0} : kWhite;
                                 }));
  const auto opaque = photo("flat.png", testing::solid_png(64, 64, kGreen));
  ThumbnailCache cache;
  for (std::uint32_t side : {256u, 21u}) {
    SCOPED_TRACE(side);
    auto t = cache.get(transparent, side);
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(mime_of(t->dataUrl), "image/png");
    const auto img = decoded(*t);
    ASSERT_EQ(img.channels, 4u);
    EXPECT_EQ(pixel(img, 0, 0).a, 0);
    EXPECT_EQ(pixel(img, img.width - 1, 0), kWhite);
    for (std::uint32_t x = 0; x < img.width; ++x) {
      const Rgba p = pixel(img, x, img.height / 2);
      if (p.a > 16) {
        EXPECT_GE(p.r, 240) << "x " << x << " alpha " << int(p.a);
      }
    }
    auto flat = cache.get(opaque, side);
    ASSERT_TRUE(flat) << flat.error();
    EXPECT_EQ(mime_of(flat->dataUrl), "image/jpeg");
    EXPECT_TRUE(near(pixel(decoded(*flat), 3, 3), kGreen));
  }
}

TEST_F(Thumbnails, DamagedOrUnreadableFilesGiveTheirTextAndLeaveNoThumbnail) {
  const Bytes good = halves_jpeg(64, 48);
  const Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  const struct {
    std::string name;
    std::optional<Bytes> bytes;  // none: no file at all
    std::string error_starts;
  } cases[] = {
      {"cut.jpg", truncated, "The image is damaged: "},
      {"text.png", Bytes{'h', 'e', 'l', 'l', 'o'}, "The image format could not be determined"},
      {"missing.jpg", std::nullopt, ""},  // the same text as reading it for a data URL
  };
  for (const auto& c : cases) {
    for (std::uint32_t side : {256u, 64u}) {
      SCOPED_TRACE(c.name + " " + std::to_string(side));
      const std::string path = c.bytes ? photo(c.name, *c.bytes) : (tree_.root() / c.name).string();
      ThumbnailCache cache;
      auto t = cache.get(path, side);
      ASSERT_FALSE(t);
      if (c.error_starts.empty()) {
        auto read = read_image_as_data_url(path);
        ASSERT_FALSE(read);
        EXPECT_EQ(t.error(), read.error());
      } else {
        EXPECT_TRUE(t.error().starts_with(c.error_starts)) << t.error();
      }
      const auto shared = platform::shared_thumbnail(path, "large");
      ASSERT_TRUE(shared);
      EXPECT_FALSE(std::filesystem::exists(shared->file));
    }
  }
  // A folder gives the reading text too.
  auto dir = ThumbnailCache().get(tree_.str(), 256);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), read_image_as_data_url(tree_.str()).error());

  // A damaged thumbnail in the shared folder is replaced, not shown.
  const auto path = photo("fine.jpg", good);
  const auto shared = platform::shared_thumbnail(path, "large");
  ASSERT_TRUE(shared);
  std::filesystem::create_directories(shared->file.parent_path());
  std::ofstream(shared->file, std::ios::binary) << "\x89PNG\r\n\x1a\n garbage";
  auto t = ThumbnailCache().get(path, 256);
  ASSERT_TRUE(t) << t.error();
  EXPECT_TRUE(near(pixel(decoded(*t), 2, 2), kRed));
  std::ifstream in(shared->file, std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(testing::read_png(stored).image.width, 64u);
}

TEST(ThumbnailMemoryCache, StaysWithinItsBudget) {
  TempTree tree;
  ThumbnailCache cache(20'000);
  for (int i = 0; i < 12; ++i) {
    const auto path = tree.file("p" + std::to_string(i) + ".jpg",
                                as_text(testing::encode_jpeg(300, 200, [i](std::uint32_t x, std::uint32_t y) {
                                  return Rgba{std::uint8_t(x * 7 + i), std::uint8_t(y * 13), std::uint8_t(x ^ y), 255};
                                })));
    auto t = cache.get(path.string(), 200);
    ASSERT_TRUE(t) << t.error();
    EXPECT_LE(cache.memory_bytes(), 20'000u);
  }
  EXPECT_GT(cache.memory_bytes(), 0u);
}

}  // namespace
}  // namespace lumora::photos
