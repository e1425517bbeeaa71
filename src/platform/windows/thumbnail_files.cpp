/*
 * Gives thumbnail code a file's modification time and size, and its first bytes, with Windows
 * failures returned as error text. The shared thumbnail functions find nothing and refuse to
 * write.
 */
#include "platform/thumbnail_files.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/files.hpp"
#include "platform/windows/text.hpp"

namespace lumora::platform {
namespace {

std::string last_error_text() { return os_error_text(static_cast<int>(GetLastError())); }

// 100-nanosecond intervals between 1601-01-01 and the Unix epoch.
constexpr std::int64_t kEpochOffset = 116444736000000000LL;

}  // namespace

// Joins the high and low halves of each value, then turns ticks into whole Unix seconds:
// 25,000,000 ticks past the epoch give 2.
Result<FileStamp> file_stamp(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(windows::widen(path).c_str(), GetFileExInfoStandard, &data)) return fail(last_error_text());
  const std::int64_t ticks =
      (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return FileStamp{(ticks - kEpochOffset) / 10'000'000, size};
}

Result<std::string> read_file_head(const std::string& path, std::size_t max_bytes) {
  HANDLE h =
      CreateFileW(windows::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(last_error_text());
  std::string data(max_bytes, '\0');
  std::size_t got = 0;
  while (got < max_bytes) {
    DWORD n = 0;
    // Capped at 1 MiB so the count fits a DWORD: a limit of 2.5 MiB takes at least three reads.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(max_bytes - got, 1u << 20));
    if (!ReadFile(h, data.data() + got, want, &n, nullptr)) {
      // Taken before CloseHandle, which may overwrite the last error.
      auto error = last_error_text();
      CloseHandle(h);
      return fail(error);
    }
    // End of file: a file shorter than the limit is returned whole, not as an error.
    if (n == 0) break;
    got += n;
  }
  CloseHandle(h);
  data.resize(got);
  return data;
}

// Windows has no thumbnail cache that other programs read and write in the
// open; thumbnails are kept in memory only.
std::optional<SharedThumbnail> shared_thumbnail(const std::string&, std::string_view) { return std::nullopt; }

Result<void> write_private_file_atomically(const std::filesystem::path&, std::string_view) {
  return fail("There is no shared thumbnail folder on this system");
}

}  // namespace lumora::platform
