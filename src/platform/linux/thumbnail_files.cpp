#include "platform/thumbnail_files.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/files.hpp"

namespace lumora::platform {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GString = std::unique_ptr<char, GFreeDeleter>;

// $XDG_CACHE_HOME, or ~/.cache when it is unset or not absolute (as the base
// directory specification asks). Read on every call: the environment is the
// user's to change, and tests point it at a folder of their own.
std::filesystem::path cache_home() {
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && x[0] == '/') return x;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return std::filesystem::path(h) / ".cache";
  return std::filesystem::path(g_get_home_dir()) / ".cache";
}

}  // namespace

Result<FileStamp> file_stamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail(os_error_text(errno));
  return FileStamp{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint64_t>(st.st_size)};
}

Result<std::string> read_file_head(const std::string& path, std::size_t max_bytes) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return fail(os_error_text(errno));
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return fail(os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  std::string data(max_bytes, '\0');
  std::size_t got = 0;
  while (got < max_bytes) {
    const ssize_t r = ::read(f.fd, data.data() + got, max_bytes - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  data.resize(got);
  return data;
}

std::optional<SharedThumbnail> shared_thumbnail(const std::string& path, std::string_view size_folder) {
  // The standard names a thumbnail by the MD5 of the file's absolute URI as
  // GLib writes it, which is what file managers use: the same URI gives the
  // same file name, so their thumbnails are ours and ours are theirs.
  std::filesystem::path absolute(path);
  if (!absolute.is_absolute()) {
    std::error_code ec;
    absolute = std::filesystem::current_path(ec) / absolute;
    if (ec) return std::nullopt;
  }
  absolute = absolute.lexically_normal();
  GString uri(g_filename_to_uri(absolute.c_str(), nullptr, nullptr));
  if (!uri) return std::nullopt;
  GString md5(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.get(), -1));
  if (!md5) return std::nullopt;
  const auto folder = cache_home() / "thumbnails" / std::string(size_folder);
  // Thumbnails of thumbnails only fill the cache with copies of itself.
  if (absolute.string().starts_with((cache_home() / "thumbnails").string() + "/")) return std::nullopt;
  return SharedThumbnail{folder / (std::string(md5.get()) + ".png"), uri.get()};
}

Result<void> write_private_file_atomically(const std::filesystem::path& file, std::string_view bytes) {
  const std::string folder = file.parent_path().string();
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return fail(os_error_text(errno));
  // A fresh name in the same folder, so the rename below cannot cross file
  // systems and two writers never share a temporary file.
  std::string temp = file.string() + ".XXXXXX";
  Fd f{::mkostemp(temp.data(), O_CLOEXEC)};
  if (f.fd < 0) return fail(os_error_text(errno));
  auto give_up = [&temp](int code) {
    ::unlink(temp.c_str());
    return fail(os_error_text(code));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(f.fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return give_up(errno);
    }
    done += static_cast<std::size_t>(w);
  }
  const int fd = std::exchange(f.fd, -1);
  if (::close(fd) != 0) return give_up(errno);
  if (::rename(temp.c_str(), file.c_str()) != 0) return give_up(errno);
  return {};
}

}  // namespace lumora::platform
