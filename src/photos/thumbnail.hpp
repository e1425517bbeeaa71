#pragma once
// Small upright versions of photos for the grid and the image view, and the
// caches that keep them: the desktop's shared thumbnail folder for the sizes
// it knows, a bounded memory cache for the others.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/thumbnail_files.hpp"
#include "printing/decode.hpp"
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
// The same for a photo file, read as it is decoded.
Result<Rendered> render_thumbnail(printing::PhotoFile& file, std::uint32_t max_side);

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
  // Writes every shared-folder file still pending before it goes.
  ~ThumbnailCache();
  ThumbnailCache(const ThumbnailCache&) = delete;
  ThumbnailCache& operator=(const ThumbnailCache&) = delete;

  // The thumbnail of the file `path`, made again when the file has changed
  // since it was made. Read failures give the same texts as reading the file
  // for a data URL; undecodable files give the decoder's text. A thumbnail
  // made for the shared folder is returned before its file is written: the
  // file follows on a thread of the cache's own.
  Result<Thumbnail> get(const std::string& path, std::uint32_t max_side);

  // Returns once every shared-folder file asked for so far is written (or
  // has failed to be: a cache that cannot be written only costs speed).
  void finish_writes();

  std::size_t memory_bytes() const;

 private:
  struct Entry {
    std::string key;
    std::int64_t mtime = 0;
    std::uint64_t size = 0;
    Thumbnail thumbnail;
  };
  struct PendingWrite {
    platform::SharedThumbnail shared;
    platform::FileStamp stamp;
    Rendered rendered;
  };
  void remember(std::string key, std::int64_t mtime, std::uint64_t size, const Thumbnail& thumbnail);
  void write_later(PendingWrite write);
  void write_pending();

  std::size_t budget_;
  mutable std::mutex mutex_;
  std::list<Entry> lru_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t bytes_ = 0;

  std::mutex write_mutex_;
  std::condition_variable write_wanted_, writes_done_;
  std::deque<PendingWrite> writes_;
  std::size_t write_bytes_ = 0;  // pixels held by `writes_`
  bool writing_ = false;         // the writer holds one taken off `writes_`
  bool stopping_ = false;
  std::thread writer_;  // started with the first write
};

// The cache every call of the command shares.
ThumbnailCache& thumbnail_cache();

}  // namespace lumora::photos
