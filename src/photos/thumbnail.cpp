#include "photos/thumbnail.hpp"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "photos/commands.hpp"
#include "platform/files.hpp"
#include "platform/thumbnail_files.hpp"
#include "printing/decode.hpp"
#include "printing/resample.hpp"
#include "support/base64.hpp"

namespace lumora::photos {
namespace {

using printing::Image;

// Good enough that a photo looks the same at screen size, small enough that
// a grid page of tiles stays a few hundred kilobytes of text.
constexpr int kJpegQuality = 88;
// Written into our thumbnails; a thumbnail from another program may record
// its sizes differently (before the EXIF orientation, or not at all).
constexpr char kSoftware[] = "lumora-desktop";
// Enough of a JPEG's start to hold its EXIF block and frame header.
constexpr std::size_t kHeadBytes = std::size_t{256} * 1024;
// Pixels waiting for the shared-folder writer. Beyond this (a grid scrolled
// faster than the disk keeps up) a reading thread writes its own file, so
// memory stays bounded and no file is dropped.
constexpr std::size_t kMaxPendingWriteBytes = std::size_t{64} << 20;

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct Fit {
  std::uint32_t width, height;
};

Fit fit_inside(std::uint32_t w, std::uint32_t h, std::uint32_t max_side) {
  const std::uint32_t longer = std::max(w, h);
  if (longer <= max_side) return {w, h};
  const double scale = static_cast<double>(max_side) / longer;
  auto side = [&](std::uint32_t v) {
    if (v == longer) return max_side;
    return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(v * scale)), 1, max_side);
  };
  return {side(w), side(h)};
}

// Filtering colour and coverage separately would bleed the colour of fully
// transparent pixels (often black) into the visible edge.
void premultiply(Image& img) {
  for (std::size_t i = 0; i + 3 < img.pixels.size(); i += 4) {
    const unsigned a = img.pixels[i + 3];
    for (int c = 0; c < 3; ++c) img.pixels[i + c] = static_cast<std::uint8_t>((img.pixels[i + c] * a + 127) / 255);
  }
}

void unpremultiply(Image& img) {
  for (std::size_t i = 0; i + 3 < img.pixels.size(); i += 4) {
    const unsigned a = img.pixels[i + 3];
    for (int c = 0; c < 3; ++c) {
      img.pixels[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (img.pixels[i + c] * 255 + a / 2) / a));
    }
  }
}

Image scaled(Image img, Fit to) {
  if (img.width == to.width && img.height == to.height) return img;
  const bool alpha = has_transparency(img);
  if (alpha) premultiply(img);
  Image out = printing::resample_lanczos3(img, to.width, to.height);
  if (alpha) unpremultiply(out);
  return out;
}

std::string data_url_of(std::string_view mime, std::span<const std::uint8_t> bytes) {
  std::string url = "data:";
  url += mime;
  url += ";base64,";
  base64_append(url, bytes);
  return url;
}

Result<std::string> encode_jpeg(const Image& img) {
  std::unique_ptr<void, decltype(&tjDestroy)> handle(tjInitCompress(), &tjDestroy);
  if (!handle) return fail("Not enough memory to encode the thumbnail");
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int format = img.channels == 4 ? TJPF_RGBX : TJPF_RGB;
  if (tjCompress2(handle.get(), img.pixels.data(), static_cast<int>(img.width), 0, static_cast<int>(img.height), format,
                  &out, &size, TJSAMP_420, kJpegQuality, 0) != 0) {
    if (out) tjFree(out);
    return fail(std::string("The thumbnail could not be encoded: ") + tjGetErrorStr2(handle.get()));
  }
  std::string url = data_url_of("image/jpeg", {out, size});
  tjFree(out);
  return url;
}

struct SpngFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using SpngCtx = std::unique_ptr<spng_ctx, SpngFree>;

using TextChunks = std::vector<std::pair<std::string, std::string>>;

Result<std::vector<std::uint8_t>> encode_png(const Image& img, const TextChunks& text) {
  SpngCtx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return fail("Not enough memory to encode the thumbnail");
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // zlib's default effort with every filter tried on every row took as long
  // as decoding the photo itself for a 512-pixel thumbnail (measured with
  // bench/thumb_steps); the fastest level with one filter costs a fraction
  // of that for files about a fifth larger.
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB);
  spng_ihdr ihdr{};
  ihdr.width = img.width;
  ihdr.height = img.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = img.channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx.get(), &ihdr);
  std::vector<spng_text> chunks(text.size());
  std::vector<std::string> values;
  values.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& [key, value] = text[i];
    std::snprintf(chunks[i].keyword, sizeof chunks[i].keyword, "%s", key.c_str());
    chunks[i].type = SPNG_TEXT;
    values.push_back(value);
    chunks[i].text = values.back().data();
    chunks[i].length = value.size();
  }
  if (!chunks.empty()) spng_set_text(ctx.get(), chunks.data(), static_cast<std::uint32_t>(chunks.size()));
  int r = spng_encode_image(ctx.get(), img.pixels.data(), img.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  if (r) return fail(std::string("The thumbnail could not be encoded: ") + spng_strerror(r));
  std::size_t size = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &size, &r);
  if (!buffer) return fail(std::string("The thumbnail could not be encoded: ") + spng_strerror(r));
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  std::free(buffer);
  return out;
}

// A thumbnail read back from the shared folder, with its text chunks.
struct StoredPng {
  Image image;
  std::map<std::string, std::string, std::less<>> text;
};

std::optional<StoredPng> read_stored_png(std::string_view bytes) {
  SpngCtx ctx(spng_ctx_new(0));
  if (!ctx) return std::nullopt;
  spng_set_chunk_limits(ctx.get(), 1u << 20, 1u << 22);
  if (spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr)) return std::nullopt;
  // Thumbnails are small; a huge one here is not a thumbnail.
  if (ihdr.width == 0 || ihdr.height == 0 || ihdr.width > kMaxThumbnailSide || ihdr.height > kMaxThumbnailSide) {
    return std::nullopt;
  }
  spng_trns trns{};
  const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || spng_get_trns(ctx.get(), &trns) == 0;
  const int format = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  StoredPng out;
  out.image.width = ihdr.width;
  out.image.height = ihdr.height;
  out.image.channels = alpha ? 4 : 3;
  std::size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), format, &size)) return std::nullopt;
  out.image.pixels.resize(size);
  if (spng_decode_image(ctx.get(), out.image.pixels.data(), size, format, SPNG_DECODE_TRNS)) return std::nullopt;
  // Text may stand before or after the image data.
  spng_decode_chunks(ctx.get());
  std::uint32_t n = 0;
  if (spng_get_text(ctx.get(), nullptr, &n) == 0 && n > 0) {
    std::vector<spng_text> chunks(n);
    if (spng_get_text(ctx.get(), chunks.data(), &n) == 0) {
      for (std::uint32_t i = 0; i < n; ++i) {
        out.text.emplace(chunks[i].keyword, std::string(chunks[i].text, chunks[i].length));
      }
    }
  }
  return out;
}

template <class T>
std::optional<T> parse_number(const std::map<std::string, std::string, std::less<>>& text, std::string_view key) {
  const auto it = text.find(key);
  if (it == text.end()) return std::nullopt;
  T v{};
  const auto& s = it->second;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The original's upright size without decoding it: its header (and EXIF
// block) from the start of the file, or the whole file when the header lies
// further in.
Result<Fit> original_size(const std::string& path) {
  auto head = platform::read_file_head(path, kHeadBytes);
  if (!head) return Error{head.error()};
  if (auto info = printing::probe_image(as_bytes(*head))) return Fit{info->width, info->height};
  auto file = platform::read_file(path);
  if (!file) return Error{file.error()};
  auto info = printing::probe_image(as_bytes(*file));
  if (!info) return Error{info.error()};
  return Fit{info->width, info->height};
}

// A valid shared thumbnail of the file as it is now, made by us or by any
// other program that follows the standard.
std::optional<Thumbnail> read_shared(const platform::SharedThumbnail& shared, const platform::FileStamp& stamp,
                                     const std::string& path, std::uint32_t max_side) {
  auto bytes = platform::read_file(shared.file.string());
  if (!bytes) return std::nullopt;
  auto png = read_stored_png(*bytes);
  if (!png) return std::nullopt;
  const auto uri = png->text.find("Thumb::URI");
  if (uri == png->text.end() || uri->second != shared.uri) return std::nullopt;
  if (parse_number<std::int64_t>(png->text, "Thumb::MTime") != stamp.mtime_seconds) return std::nullopt;
  if (const auto size = parse_number<std::uint64_t>(png->text, "Thumb::Size"); size && *size != stamp.size) {
    return std::nullopt;
  }
  Thumbnail out;
  const auto software = png->text.find("Software");
  const auto w = parse_number<std::uint32_t>(png->text, "Thumb::Image::Width");
  const auto h = parse_number<std::uint32_t>(png->text, "Thumb::Image::Height");
  if (software != png->text.end() && software->second == kSoftware && w && h) {
    out.width = *w;
    out.height = *h;
  } else {
    auto size = original_size(path);
    if (!size) return std::nullopt;
    out.width = size->width;
    out.height = size->height;
  }
  const Fit fit = fit_inside(png->image.width, png->image.height, max_side);
  const bool resized = fit.width != png->image.width || fit.height != png->image.height;
  if (!resized && has_transparency(png->image)) {
    out.dataUrl = data_url_of("image/png", as_bytes(*bytes));
    return out;
  }
  auto url = encode_data_url(scaled(std::move(png->image), fit));
  if (!url) return std::nullopt;
  out.dataUrl = std::move(*url);
  return out;
}

// A cache that cannot be written (read-only home, full disk) only costs
// speed; the thumbnail itself is still answered.
void store_shared(const platform::SharedThumbnail& shared, const platform::FileStamp& stamp, const Rendered& r) {
  const TextChunks text = {
      {"Thumb::URI", shared.uri},
      {"Thumb::MTime", std::to_string(stamp.mtime_seconds)},
      {"Thumb::Size", std::to_string(stamp.size)},
      {"Thumb::Image::Width", std::to_string(r.width)},
      {"Thumb::Image::Height", std::to_string(r.height)},
      {"Software", kSoftware},
  };
  auto png = encode_png(r.image, text);
  if (!png) return;
  (void)platform::write_private_file_atomically(shared.file, {reinterpret_cast<const char*>(png->data()), png->size()});
}

}  // namespace

bool has_transparency(const Image& image) {
  if (image.channels != 4) return false;
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
    if (image.pixels[i] != 255) return true;
  }
  return false;
}

Result<Rendered> render_thumbnail(std::string_view bytes, std::uint32_t max_side) {
  auto info = printing::probe_image(as_bytes(bytes));
  if (!info) return Error{info.error()};
  const Fit fit = fit_inside(info->width, info->height, max_side);
  auto image = printing::decode_image(as_bytes(bytes), fit.width, fit.height);
  if (!image) return Error{image.error()};
  return Rendered{scaled(std::move(*image), fit), info->width, info->height};
}

Result<Rendered> render_thumbnail(printing::PhotoFile& file, std::uint32_t max_side) {
  auto info = file.probe();
  if (!info) return Error{info.error()};
  const Fit fit = fit_inside(info->width, info->height, max_side);
  // A photo that libjpeg decodes row by row is resampled on the other core
  // while it decodes.
  printing::ResampleWhileDecoding resample(fit.width, fit.height);
  auto image = file.decode(fit.width, fit.height, &resample);
  if (!image) return Error{image.error()};
  if (auto done = resample.take()) return Rendered{std::move(*done), info->width, info->height};
  return Rendered{scaled(std::move(*image), fit), info->width, info->height};
}

Result<std::string> encode_data_url(const Image& image) {
  if (!has_transparency(image)) return encode_jpeg(image);
  auto png = encode_png(image, {});
  if (!png) return Error{png.error()};
  return data_url_of("image/png", *png);
}

std::string_view shared_size_folder(std::uint32_t max_side) {
  switch (max_side) {
    case 128: return "normal";
    case 256: return "large";
    case 512: return "x-large";
    case 1024: return "xx-large";
    default: return {};
  }
}

Result<Thumbnail> ThumbnailCache::get(const std::string& path, std::uint32_t max_side) {
  auto stamp = platform::file_stamp(path);
  if (!stamp) return Error{stamp.error()};
  const std::string_view folder = shared_size_folder(max_side);
  const auto shared = folder.empty() ? std::nullopt : platform::shared_thumbnail(path, folder);
  const std::string key = path + '\n' + std::to_string(max_side);
  if (shared) {
    if (auto hit = read_shared(*shared, *stamp, path, max_side)) return std::move(*hit);
  } else {
    std::lock_guard lock(mutex_);
    if (const auto it = index_.find(key); it != index_.end()) {
      if (it->second->mtime == stamp->mtime_seconds && it->second->size == stamp->size) {
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->thumbnail;
      }
      bytes_ -= it->second->thumbnail.dataUrl.size();
      lru_.erase(it->second);
      index_.erase(it);
    }
  }

  Result<Rendered> rendered = Error{};
  {
    auto file = printing::PhotoFile::open(path);
    if (!file) return Error{file.error()};
    rendered = render_thumbnail(*file, max_side);
  }
  if (!rendered) return Error{rendered.error()};
  auto url = encode_data_url(rendered->image);
  if (!url) return Error{url.error()};
  Thumbnail thumbnail{std::move(*url), rendered->width, rendered->height};
  if (shared) {
    // The operator waits for the reply, never for the cache: encoding the
    // PNG costs about as much as the reply's JPEG.
    write_later(PendingWrite{*shared, *stamp, std::move(*rendered)});
  } else {
    remember(key, stamp->mtime_seconds, stamp->size, thumbnail);
  }
  return thumbnail;
}

void ThumbnailCache::write_later(PendingWrite write) {
  const std::size_t cost = write.rendered.image.pixels.size();
  {
    std::lock_guard lock(write_mutex_);
    bool writer = writer_.joinable();
    if (!writer) {
      try {
        writer_ = std::thread([this] { write_pending(); });
        writer = true;
      } catch (const std::system_error&) {
        // No thread to be had: the reading thread writes the file itself.
      }
    }
    if (writer && (write_bytes_ + cost <= kMaxPendingWriteBytes || writes_.empty())) {
      write_bytes_ += cost;
      writes_.push_back(std::move(write));
      write_wanted_.notify_one();
      return;
    }
  }
  store_shared(write.shared, write.stamp, write.rendered);
}

void ThumbnailCache::write_pending() {
  std::unique_lock lock(write_mutex_);
  for (;;) {
    write_wanted_.wait(lock, [this] { return stopping_ || !writes_.empty(); });
    if (writes_.empty()) return;  // stopping, and nothing is left to write
    PendingWrite write = std::move(writes_.front());
    writes_.pop_front();
    writing_ = true;
    lock.unlock();
    store_shared(write.shared, write.stamp, write.rendered);
    lock.lock();
    write_bytes_ -= write.rendered.image.pixels.size();
    writing_ = false;
    if (writes_.empty()) writes_done_.notify_all();
  }
}

void ThumbnailCache::finish_writes() {
  std::unique_lock lock(write_mutex_);
  writes_done_.wait(lock, [this] { return writes_.empty() && !writing_; });
}

ThumbnailCache::~ThumbnailCache() {
  {
    std::lock_guard lock(write_mutex_);
    stopping_ = true;
  }
  write_wanted_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void ThumbnailCache::remember(std::string key, std::int64_t mtime, std::uint64_t size, const Thumbnail& thumbnail) {
  const std::size_t cost = thumbnail.dataUrl.size();
  if (cost > budget_) return;
  std::lock_guard lock(mutex_);
  if (const auto it = index_.find(key); it != index_.end()) {
    bytes_ -= it->second->thumbnail.dataUrl.size();
    lru_.erase(it->second);
    index_.erase(it);
  }
  while (bytes_ + cost > budget_ && !lru_.empty()) {
    bytes_ -= lru_.back().thumbnail.dataUrl.size();
    index_.erase(lru_.back().key);
    lru_.pop_back();
  }
  lru_.push_front(Entry{key, mtime, size, thumbnail});
  index_.emplace(std::move(key), lru_.begin());
  bytes_ += cost;
}

std::size_t ThumbnailCache::memory_bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

ThumbnailCache& thumbnail_cache() {
  static ThumbnailCache cache;
  return cache;
}

Result<Json> read_image_thumbnail(const std::string& path, std::uint32_t maxSide) {
  if (maxSide < kMinThumbnailSide || maxSide > kMaxThumbnailSide) {
    return fail("maxSide must be from " + std::to_string(kMinThumbnailSide) + " to " +
                std::to_string(kMaxThumbnailSide) + " pixels, not " + std::to_string(maxSide));
  }
  auto t = thumbnail_cache().get(path, maxSide);
  if (!t) return Error{t.error()};
  Json out = Json::object();
  out["dataUrl"] = std::move(t->dataUrl);
  out["width"] = t->width;
  out["height"] = t->height;
  return out;
}

}  // namespace lumora::photos
