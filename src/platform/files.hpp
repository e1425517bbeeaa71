#pragma once
// File-system services that differ between platforms: reading a whole file,
// walking a folder tree, the temporary folder and system error texts.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "support/result.hpp"

namespace lumora::platform {

// The system's description of an error code with the code itself, for
// example "No such file or directory (os error 2)".
// `code` is what the system's own calls report: errno on Linux, GetLastError()
// on Windows.
std::string os_error_text(int code);

// The C library's description of an errno value, in the same form. On Windows
// the C runtime and the system number their errors differently, so a failed
// fopen or fwrite must not be described by os_error_text.
std::string c_error_text(int errno_value);

// Opens `path` for writing in binary mode, creating or replacing the file
// (the C library's fopen with a path of the system's own width); null with
// errno set when it fails.
std::FILE* open_for_writing(const std::filesystem::path& path);

// The last component of a UTF-8 path: what follows the last of the
// platform's separators ("/" on Linux, "/" or "\\" on Windows).
std::string_view file_name_of(std::string_view path);

// The whole file, read with ordinary reads; `path` is UTF-8. A file that
// ends before the size it had when opened (cut short by a re-save or a
// dropped network share while it was read) fails with kShrankText rather than
// passing on a torn copy. Files are never mapped into memory: a mapped file
// cut short under the reader kills the whole process with SIGBUS.
Result<std::string> read_file(const std::string& path);

inline constexpr const char* kShrankText = "The file became shorter while it was read";

// A file read from its start a piece at a time, for a reader that need not
// hold all of it at once: a photo of tens of megabytes decodes through a
// buffer that stays in the processor's cache, where reading it whole first
// writes every page of a fresh buffer (a page fault each, and a slow one in a
// virtual machine). Like read_file, a file that ends before the size it had
// when opened fails with kShrankText.
class FileReader {
 public:
  // `path` is UTF-8.
  static Result<FileReader> open(const std::string& path);
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&& other) noexcept;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  // Up to `size` bytes into `buffer`; 0 only at the end of the file.
  Result<std::size_t> read(void* buffer, std::size_t size);
  // What is left to read, by the size the file had when opened (0 for what
  // is not a regular file).
  std::uint64_t left() const { return regular_ && read_so_far_ < size_at_open_ ? size_at_open_ - read_so_far_ : 0; }

 private:
  FileReader(std::intptr_t handle, std::uint64_t size, bool regular);
  std::intptr_t handle_;  // the file descriptor, or the Windows handle
  std::uint64_t size_at_open_ = 0;
  std::uint64_t read_so_far_ = 0;
  bool regular_ = true;
};

enum class EntryKind { Directory, File, Other };

// Called for each entry met; `path` and `name` are in the file system's own
// bytes converted to UTF-8 where they can be (names that are not valid
// Unicode stay ill-formed so that the caller can tell). Return false to stop.
using WalkVisitor = std::function<bool(std::string_view path, std::string_view name, EntryKind kind)>;

// Depth first, pre-order: `start` itself (followed if it is a link), then
// every entry in the order the directory lists it, each subdirectory walked
// completely when it is met. Links are reported as Other and never entered.
// Errors skip the entry or folder concerned and the walk goes on.
void walk_tree(const std::string& start, const WalkVisitor& visit);

std::filesystem::path temp_dir();
unsigned long process_id();

}  // namespace lumora::platform
