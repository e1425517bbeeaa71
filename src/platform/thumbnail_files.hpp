#pragma once
// Files behind the thumbnail cache: a photo's modification time, the start of
// a file, the desktop's shared thumbnail folder and private atomic writes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace lumora::platform {

struct FileStamp {
  std::int64_t mtime_seconds = 0;  // whole seconds since the Unix epoch
  std::uint64_t size = 0;
};

// The file's modification time and size; the error text is the one reading
// the file would give.
Result<FileStamp> file_stamp(const std::string& path);

// At most `max_bytes` from the start of the file.
Result<std::string> read_file_head(const std::string& path, std::size_t max_bytes);

// Where the desktop keeps thumbnails that every program shares, for the file
// `path` in the size folder `size_folder` ("large", "x-large", ...), with the
// URI the thumbnail must record. None where the system has no such cache.
struct SharedThumbnail {
  std::filesystem::path file;
  std::string uri;
};
std::optional<SharedThumbnail> shared_thumbnail(const std::string& path, std::string_view size_folder);

// Replaces `file` with `bytes` so that a reader sees the old or the new
// content, never a part; the file and any folder made for it are private to
// the user.
Result<void> write_private_file_atomically(const std::filesystem::path& file, std::string_view bytes);

}  // namespace lumora::platform
