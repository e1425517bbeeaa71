/*
 * Reads files, walks directory trees and answers small path and process questions through POSIX
 * calls. A file is taken either whole, as one string, or piecewise through a reader that owns its
 * descriptor; both treat a regular file that ends before the size seen at opening as an error. The
 * tree walk lists a directory, reports its entries to the visitor and descends into
 * subdirectories, with one path string that the recursion extends and cuts back.
 */
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "support/big_buffer.hpp"

namespace lumora::platform {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

EntryKind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

struct Listed {
  std::string name;
  EntryKind kind;
};

// The whole listing is read before anything below it is walked, so no
// directory stays open during the descent and depth costs no descriptors.
bool list_directory(const std::string& path, std::vector<Listed>& out) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  while (const dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    // Without this the walk would re-enter the same directory through "." and climb out through
    // ".."; names such as ".git" or "..x" still pass.
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    EntryKind kind;
    switch (e->d_type) {
      case DT_DIR: kind = EntryKind::Directory; break;
      case DT_REG: kind = EntryKind::File; break;
      case DT_UNKNOWN: {
        struct stat st;
        // Some filesystems leave the type unknown. Not following links makes a symlink Other here,
        // just as DT_LNK falls to the default case, so links inside the tree are reported but not
        // descended into. An entry whose lookup fails is skipped.
        if (::fstatat(::dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        kind = kind_of(st.st_mode);
        break;
      }
      default: kind = EntryKind::Other; break;
    }
    out.push_back({n, kind});
  }
  ::closedir(dir);
  return true;
}

// Returns false once the visitor asks to stop.
bool walk_directory(std::string& path, const WalkVisitor& visit) {
  std::vector<Listed> entries;
  // A directory that cannot be opened counts as empty: the walk goes on with its siblings, since
  // false is kept for the visitor's stop.
  if (!list_directory(path, entries)) return true;
  const std::size_t base = path.size();
  const bool has_separator = base > 0 && path.back() == '/';
  for (const auto& e : entries) {
    // Drops what the previous entry appended: with base at "/a", "/a/b" goes back to "/a" before
    // "/a/c" is built.
    path.resize(base);
    if (!has_separator) path += '/';
    path += e.name;
    if (!visit(path, e.name, e.kind)) return false;
    if (e.kind == EntryKind::Directory && !walk_directory(path, visit)) return false;
  }
  path.resize(base);
  return true;
}

}  // namespace

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::string c_error_text(int errno_value) { return os_error_text(errno_value); }

std::FILE* open_for_writing(const std::filesystem::path& path) { return std::fopen(path.c_str(), "wb"); }

std::string_view file_name_of(std::string_view path) {
  const auto sep = path.rfind('/');
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

Result<std::string> read_file(const std::string& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return fail(os_error_text(errno));
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return fail(os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  const auto announced = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  std::string data;
  // Photos run to tens of megabytes: huge pages spare a fault every 4 KiB.
  resize_fresh(data, announced);
  std::size_t got = 0;
  for (;;) {
    if (got == data.size()) {
      // Files that grow while read, and special files reporting 0, are read
      // to their end. Probe with a small read before growing, so a file of
      // exactly the announced size is not copied into a buffer twice its size.
      char probe[65536];
      const ssize_t r = ::read(f.fd, probe, sizeof probe);
      if (r < 0) {
        if (errno == EINTR) continue;
        return fail(os_error_text(errno));
      }
      if (r == 0) break;
      data.append(probe, static_cast<std::size_t>(r));
      got = data.size();
      continue;
    }
    const ssize_t r = ::read(f.fd, data.data() + got, data.size() - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  // A regular file announced as 100 bytes that ends after 60 is refused rather than returned cut
  // short. For other kinds the announced size is no promise, and the resize below trims the
  // unfilled rest.
  if (got < announced && S_ISREG(st.st_mode)) return fail(kShrankText);
  data.resize(got);
  return data;
}

Result<FileReader> FileReader::open(const std::string& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return fail(os_error_text(errno));
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return fail(os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  const auto size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  FileReader reader(f.fd, size, S_ISREG(st.st_mode));
  // The reader owns the descriptor now; left in f, it would be closed on return and the reader
  // would hold a dead handle.
  f.fd = -1;
  return reader;
}

FileReader::FileReader(std::intptr_t handle, std::uint64_t size, bool regular)
    : handle_(handle), size_at_open_(size), regular_(regular) {}

FileReader::FileReader(FileReader&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      size_at_open_(other.size_at_open_),
      read_so_far_(other.read_so_far_),
      regular_(other.regular_) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
    size_at_open_ = other.size_at_open_;
    read_so_far_ = other.read_so_far_;
    regular_ = other.regular_;
  }
  return *this;
}

FileReader::~FileReader() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<std::size_t> FileReader::read(void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t r = ::read(static_cast<int>(handle_), buffer, size);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    // Zero bytes mean the end only when some were asked for, hence the check on size.
    if (r == 0 && size > 0 && regular_ && read_so_far_ < size_at_open_) return fail(kShrankText);
    read_so_far_ += static_cast<std::uint64_t>(r);
    return static_cast<std::size_t>(r);
  }
}

void walk_tree(const std::string& start, const WalkVisitor& visit) {
  struct stat st;
  // Follows links, unlike the entries below it: a start that is a link to a directory is walked. A
  // start that cannot be looked up ends the walk without a visit.
  if (::stat(start.c_str(), &st) != 0) return;
  std::string name = start;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  // "/photos/2024/" is named "2024"; "/" keeps its name, because erasing up to its slash would
  // leave nothing.
  if (const auto slash = name.rfind('/'); slash != std::string::npos && name.size() > 1) name.erase(0, slash + 1);
  const EntryKind kind = kind_of(st.st_mode);
  if (!visit(start, name, kind)) return;
  if (kind != EntryKind::Directory) return;
  std::string path = start;
  walk_directory(path, visit);
}

std::filesystem::path temp_dir() {
  // A relative TMPDIR is ignored: its meaning would change with the current folder.
  if (const char* t = std::getenv("TMPDIR"); t && *t == '/') return t;
  return "/tmp";
}

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

}  // namespace lumora::platform
