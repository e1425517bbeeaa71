/*
 * Reads files whole or in pieces, walks folder trees and words system errors, converting between
 * the program's UTF-8 and the UTF-16 that Windows takes. walk_tree classifies the starting path
 * and hands a folder to walk_directory, which recurses until the tree ends or the visitor returns
 * false. Both ways of reading compare the bytes received with the size taken at opening, so a file
 * cut short meanwhile is an error, not a short result. The last-error code is turned into text
 * right after the call that failed, before another call can overwrite it.
 */
#include "platform/files.hpp"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/windows/handle.hpp"
#include "platform/windows/reparse.hpp"
#include "platform/windows/text.hpp"

namespace lumora::platform {
namespace windows {

// Two passes: the first call only counts UTF-16 units, the second fills the string. Empty input
// returns early because MultiByteToWideChar treats a length of 0 as an error. With flags 0,
// ill-formed bytes do not fail the call but become U+FFFD.
std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // A surrogate pair is joined into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600, written below as F0 9F 98 80. A lone surrogate, which a Windows file name
    // may contain, fails this test and is written as three bytes, so the result is then not valid
    // UTF-8.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(s[i + 1]) - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Symbolic links and junctions become Other, so the walk reports them but does not descend, which
// keeps a link to a parent folder from looping. Other reparse points, such as cloud placeholders,
// count as the file or folder they stand for.
EntryKind entry_kind(DWORD attributes, DWORD reparse_tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT)) {
    return EntryKind::Other;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Directory;
  return EntryKind::File;
}

}  // namespace windows

namespace {

using windows::Handle;

struct Listed {
  std::wstring name;
  EntryKind kind;
};

// The listing names the reparse tag in dwReserved0; when it does not (older
// file systems, emulators), the entry itself is asked.
DWORD reparse_tag(const std::wstring& path, const WIN32_FIND_DATAW& data) {
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
  if (data.dwReserved0 != 0) return data.dwReserved0;
  // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself, not its target, and
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
  Handle f{CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (f.h == INVALID_HANDLE_VALUE || !GetFileInformationByHandleEx(f.h, FileAttributeTagInfo, &info, sizeof info)) {
    return IO_REPARSE_TAG_SYMLINK;  // unknown: safer not to follow
  }
  return info.ReparseTag;
}

// Visits parents before their children. `path` is one buffer shared by the whole recursion and is
// back at its own length when the result is true. False means the visitor asked to stop, and each
// level passes it up.
bool walk_directory(std::wstring& path, const WalkVisitor& visit) {
  // The listing is read to its end and its handle closed before any visit, so depth does not pile
  // up open search handles and the visitor may change the folder.
  std::vector<Listed> entries;
  {
    WIN32_FIND_DATAW data;
    const std::wstring pattern = path + (path.empty() || path.back() == L'\\' || path.back() == L'/' ? L"*" : L"\\*");
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    // A folder that cannot be listed is skipped, and the walk goes on with its siblings.
    if (find == INVALID_HANDLE_VALUE) return true;
    do {
      const std::wstring_view n = data.cFileName;
      if (n == L"." || n == L"..") continue;
      const std::wstring full =
          path + (path.empty() || path.back() == L'\\' || path.back() == L'/' ? L"" : L"\\") + std::wstring(n);
      entries.push_back({std::wstring(n), windows::entry_kind(data.dwFileAttributes, reparse_tag(full, data))});
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  const std::size_t base = path.size();
  const bool has_separator = base > 0 && (path.back() == L'\\' || path.back() == L'/');
  for (const auto& e : entries) {
    // Cuts off what the previous entry, or the recursion into it, left behind: from C:\a\b back to
    // C:\a before \c is added.
    path.resize(base);
    if (!has_separator) path += L'\\';
    path += e.name;
    if (!visit(windows::narrow(path), windows::narrow(e.name), e.kind)) return false;
    if (e.kind == EntryKind::Directory && !walk_directory(path, visit)) return false;
  }
  path.resize(base);
  return true;
}

}  // namespace

std::string os_error_text(int code) {
  wchar_t* text = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n && text ? std::wstring(text, n) : L"Unknown error";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  return windows::narrow(message) + " (os error " + std::to_string(code) + ")";
}

// For C runtime calls such as _wfopen, which report through errno; its numbers are not those of
// GetLastError, so the two functions are not interchangeable.
std::string c_error_text(int errno_value) {
  return std::string(std::strerror(errno_value)) + " (os error " + std::to_string(errno_value) + ")";
}

std::FILE* open_for_writing(const std::filesystem::path& path) { return _wfopen(path.c_str(), L"wb"); }

// Both separators count, so C:\a/b.jpg gives b.jpg; a path ending in one gives an empty name. The
// result points into the caller's characters.
std::string_view file_name_of(std::string_view path) {
  const auto sep = path.find_last_of("/\\");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

Result<std::string> read_file(const std::string& path) {
  Handle f{CreateFileW(windows::widen(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return fail(os_error_text(static_cast<int>(GetLastError())));
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(f.h, &size)) return fail(os_error_text(static_cast<int>(GetLastError())));
  std::string data;
  // The size is only a reservation and a lower bound: the loop reads to the real end, so bytes
  // appended meanwhile are included.
  data.reserve(static_cast<std::size_t>(size.QuadPart));
  char buf[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(f.h, buf, sizeof buf, &got, nullptr)) return fail(os_error_text(static_cast<int>(GetLastError())));
    if (got == 0) break;
    data.append(buf, got);
  }
  if (data.size() < static_cast<std::size_t>(size.QuadPart)) return fail(kShrankText);
  return data;
}

Result<FileReader> FileReader::open(const std::string& path) {
  HANDLE h =
      CreateFileW(windows::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(os_error_text(static_cast<int>(GetLastError())));
  Handle f{h};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(f.h, &size)) return fail(os_error_text(static_cast<int>(GetLastError())));
  FileReader reader(reinterpret_cast<std::intptr_t>(f.h), static_cast<std::uint64_t>(size.QuadPart), true);
  // The reader owns the handle from here on, so `f` must let go of it or it would be closed twice.
  f.h = nullptr;
  return reader;
}

FileReader::FileReader(std::intptr_t handle, std::uint64_t size, bool regular)
    : handle_(handle), size_at_open_(size), regular_(regular) {}

// A handle of 0 marks a reader that owns nothing; the moved-from one is left so, and its
// destructor then closes nothing.
FileReader::FileReader(FileReader&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)),
      size_at_open_(other.size_at_open_),
      read_so_far_(other.read_so_far_),
      regular_(other.regular_) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this != &other) {
    if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = std::exchange(other.handle_, 0);
    size_at_open_ = other.size_at_open_;
    read_so_far_ = other.read_so_far_;
    regular_ = other.regular_;
  }
  return *this;
}

FileReader::~FileReader() {
  if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// May return less than asked, at most 1 GiB per call, so callers repeat until it returns 0.
Result<std::size_t> FileReader::read(void* buffer, std::size_t size) {
  // ReadFile takes 32-bit counts.
  const auto ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, ask, &got, nullptr)) {
    return fail(os_error_text(static_cast<int>(GetLastError())));
  }
  // Zero bytes mean the end only if some were asked for; an end before the size at opening means
  // the file shrank.
  if (got == 0 && size > 0 && regular_ && read_so_far_ < size_at_open_) return fail(kShrankText);
  read_so_far_ += got;
  return static_cast<std::size_t>(got);
}

void walk_tree(const std::string& start, const WalkVisitor& visit) {
  const std::wstring wide = windows::widen(start);
  // The starting path is followed if it is a link: open it and ask the target.
  Handle f{CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(f.h, &info)) return;
  const EntryKind kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Directory : EntryKind::File;
  std::wstring name = wide;
  while (name.size() > 1 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
  if (const auto sep = name.find_last_of(L"\\/"); sep != std::wstring::npos) name.erase(0, sep + 1);
  if (!visit(start, windows::narrow(name), kind)) return;
  if (kind != EntryKind::Directory) return;
  std::wstring path = wide;
  walk_directory(path, visit);
}

// The folder Windows names (TMP, TEMP, the profile, the Windows folder), even
// when it does not exist: writing there then fails with the system's text,
// where a fallback to the current folder would scatter customers' files.
std::filesystem::path temp_dir() {
  std::vector<wchar_t> buf(MAX_PATH + 1);
  DWORD n = GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
  // When the buffer is too small, the return value is the size needed, not a length written.
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
  }
  std::wstring p(buf.data(), n < buf.size() ? n : 0);
  while (p.size() > 3 && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
  return p.empty() ? std::filesystem::path(L"C:\\Windows\\Temp") : std::filesystem::path(p);
}

unsigned long process_id() { return GetCurrentProcessId(); }

}  // namespace lumora::platform
