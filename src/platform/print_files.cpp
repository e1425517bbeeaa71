/*
 * Names, writes, prints and clears away the temporary files used for printing. The process ID in a
 * file name ties it all together: print_file puts it there, and the two sweeps read it back to
 * tell this run's files from those of others. Printing writes to a part file, renames it into
 * place and then calls the printer, all under a lock for that one path.
 */
#include "platform/print_files.hpp"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "platform/files.hpp"

namespace lumora::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kPrefixes{"lumora-sheet-", "lumora-qr-", "lumora-doc-"};

std::string utf8_name(const fs::path& p) {
  const auto u8 = p.filename().u8string();
  return {u8.begin(), u8.end()};
}

// The process ID in a print file's name, or 0 for files that are not ours.
unsigned long owner_of(std::string_view name) {
  for (const auto prefix : kPrefixes) {
    if (name.substr(0, prefix.size()) != prefix) continue;
    std::size_t i = prefix.size();
    unsigned long pid = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100'000'000) pid = pid * 10 + (name[i++] - '0');
    // The digits must be followed by '-' or '.': "lumora-qr-4321.png" gives 4321, while
    // "lumora-qr-.png" gives 0. The loop above stops once pid reaches 100,000,000, so it cannot
    // overflow, and a ten-digit number such as 1234567890 leaves a digit here and gives 0.
    if (i == prefix.size() || i == name.size() || (name[i] != '-' && name[i] != '.')) return 0;
    return pid;
  }
  return 0;
}

// The table lock covers only the lookup. The returned reference stays good after it is released
// because map nodes do not move and entries are never erased.
std::mutex& file_mutex(const fs::path& file) {
  static std::mutex table_mutex;
  static std::map<fs::path, std::mutex> by_file;
  std::lock_guard lock(table_mutex);
  return by_file[file];
}

// Errors are swallowed: one from the directory walk ends the sweep early, one from a single file
// skips just that file.
template <class Predicate>
void remove_print_files_if(const Predicate& remove) {
  std::error_code ec;
  for (fs::directory_iterator it(temp_dir(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    const auto pid = owner_of(utf8_name(it->path()));
    if (pid != 0 && remove(pid, *it)) {
      std::error_code remove_ec;
      fs::remove(it->path(), remove_ec);  // a file still open elsewhere (Windows) goes next time
    }
  }
}

}  // namespace

// `rest` has to start with '-' or '.', and `prefix` has to be one of kPrefixes, or owner_of will
// not recognise the file and the sweeps will leave it behind.
fs::path print_file(std::string_view prefix, std::string_view rest) {
  const std::string name = std::string(prefix) + std::to_string(process_id()) + std::string(rest);
  return temp_dir() / fs::path(std::u8string(name.begin(), name.end()));
}

Result<void> print_through_file(PrintServices& services, const fs::path& file, const FileWriter& write,
                                const FilePrinter& print) {
  static std::atomic<unsigned long> serial{0};
  // Held until `print` returns, so a second print of this path cannot replace or remove the file
  // in between.
  std::lock_guard lock(file_mutex(file));
  // The same prefix and process ID as the file itself, so that a part left
  // by a crash is swept like any print file.
  fs::path part = file;
  part += ".part-" + std::to_string(serial++);
  if (auto written = write(part); !written) {
    std::error_code ec;
    fs::remove(part, ec);
    return written;
  }
  std::error_code ec;
  fs::rename(part, file, ec);
  if (ec) {
    std::error_code remove_ec;
    fs::remove(part, remove_ec);
    return fail(ec.message());
  }
  auto printed = print(services, file);
  if (services.holds_own_copy()) fs::remove(file, ec);
  return printed;
}

void remove_own_print_files() {
  const auto self = process_id();
  remove_print_files_if([self](unsigned long pid, const fs::directory_entry&) { return pid == self; });
}

void remove_stale_print_files(std::chrono::seconds age) {
  const auto self = process_id();
  const auto cutoff = fs::file_time_type::clock::now() - age;
  remove_print_files_if([self, cutoff](unsigned long pid, const fs::directory_entry& e) {
    std::error_code ec;
    const auto changed = e.last_write_time(ec);
    // A file whose time cannot be read is kept, since its age is unknown.
    return pid != self && !ec && changed < cutoff;
  });
}

}  // namespace lumora::platform
