#pragma once
// Small upright versions of photos for the grid and the image view, and the
// caches that keep them: the desktop's shared thumbnail folder for the sizes
// it knows, a bounded memory cache for the others.
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "printing/image.hpp"
#include "support/result.hpp"

namespace lumora::photos {

constexpr std::uint32_t kMinThumbnailSide = 16;
constexpr std::uint32_t kMaxThumbnailSide = 4096;

struct Thumbnail {
  std::string dataUrl;  // JPEG, or PNG when the picture has transparency
  // The original's size as displayed (after its EXIF orientation).
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A picture scaled to fit `max_side`, before it is encoded.
struct Rendered {
  printing::Image image;                // upright, RGB or RGBA
  std::uint32_t width = 0, height = 0;  // the original's upright size
};

// Decodes `bytes` (JPEG reduced while decoding where that keeps enough
// pixels) and scales the upright picture so that its longer side is at most
// `max_side`. Never enlarges. Errors are the decoder's texts.
Result<Rendered> render_thumbnail(std::string_view bytes, std::uint32_t max_side);

// True when some pixel is not fully opaque.
bool has_transparency(const printing::Image& image);

// The picture as a data URL: JPEG when opaque, PNG otherwise.
Result<std::string> encode_data_url(const printing::Image& image);

// The size folder of the shared cache for `max_side` ("large" for 256 ...),
// or empty for sizes the standard does not name.
std::string_view shared_size_folder(std::uint32_t max_side);

class ThumbnailCache {
 public:
  // `memory_budget`: bytes of data URLs kept for sizes not on disk.
  explicit ThumbnailCache(std::size_t memory_budget = std::size_t{64} << 20) : budget_(memory_budget) {}

  // The thumbnail of the file `path`, made again when the file has changed
  // since it was made. Read failures give the same texts as reading the file
  // for a data URL; undecodable files give the decoder's text.
  Result<Thumbnail> get(const std::string& path, std::uint32_t max_side);

  std::size_t memory_bytes() const;

 private:
  struct Entry {
    std::string key;
    std::int64_t mtime = 0;
    std::uint64_t size = 0;
    Thumbnail thumbnail;
  };
  void remember(std::string key, std::int64_t mtime, std::uint64_t size, const Thumbnail& thumbnail);

  std::size_t budget_;
  mutable std::mutex mutex_;
  std::list<Entry> lru_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t bytes_ = 0;
};

// The cache every call of the command shares.
ThumbnailCache& thumbnail_cache();

}  // namespace lumora::photos
