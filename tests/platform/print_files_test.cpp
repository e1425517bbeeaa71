// The print files' one rule: placed whole, removed once the print services
// hold their own copy, this process's files at close, earlier runs' files
// after a day.
#include "platform/print_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/files.hpp"

namespace lumora::platform {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Stands in for the print services and plays either route: holds_ says whether they keep a copy of
// their own. The file's content is read during the call, since the file may be gone once the call
// has returned.
class Recorder final : public PrintServices {
 public:
  explicit Recorder(bool holds) : holds_(holds) {}
  Result<std::vector<std::string>> list_printers() override { return std::vector<std::string>{}; }
  Result<void> print_image_file(const fs::path& file, const std::string&, const PrintJobOptions&) override {
    printed.push_back(read(file));
    return {};
  }
  Result<void> print_document(const fs::path& file, const std::string&, const PrintJobOptions&) override {
    printed.push_back(read(file));
    // The content is recorded before the refusal, so a refused print still counts in printed. An
    // empty failWith means success.
    if (!failWith.empty()) return fail(failWith);
    return {};
  }
  bool holds_own_copy() const override { return holds_; }
  std::vector<std::string> printed;
  std::string failWith;

 private:
  bool holds_;
};

class PrintFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = fs::temp_directory_path() / ("lumora-print-files-test-" + std::to_string(::getpid()));
    // A run that crashed may have left a directory under the same process id, and names() would
    // count its files.
    fs::remove_all(tmp_);
    fs::create_directories(tmp_);
    // temp_directory_path looks at TMPDIR first on Linux, so this moves the print files into tmp_.
    // The path of tmp_ had to be worked out before the change.
    if (const char* old = std::getenv("TMPDIR")) oldTmp_ = old;
    ::setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    // The optional keeps a TMPDIR that was unset apart from one that was set to an empty string.
    if (oldTmp_) {
      ::setenv("TMPDIR", oldTmp_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    fs::remove_all(tmp_);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(tmp_)) out.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The text is captured by value because the writer outlives this call. Its stream is a temporary
  // that closes before the writer returns, so success means that the content has left the buffer.
  static FileWriter writes(std::string text) {
    return [text](const fs::path& to) -> Result<void> {
      std::ofstream(to, std::ios::binary) << text;
      return {};
    };
  }
  static Result<void> as_document(PrintServices& s, const fs::path& f) { return s.print_document(f, "", {}); }

  fs::path tmp_;
  std::optional<std::string> oldTmp_;
};

TEST_F(PrintFiles, AFileIsPlacedWholeAndAnEarlierReaderKeepsItsOwnCopy) {
  Recorder shell(false);
  const auto file = print_file("lumora-doc-", "-d-7.pdf");
  // The name is the prefix, the process id and the suffix joined; the id in it tells this run's
  // files from those of others.
  EXPECT_EQ(file, tmp_ / ("lumora-doc-" + std::to_string(process_id()) + "-d-7.pdf"));
  ASSERT_TRUE(print_through_file(shell, file, writes("first print"), as_document));
  // A program still reading the first print (the shell route returns before
  // the registered application has read the file) is not disturbed by the next.
  std::ifstream earlier(file, std::ios::binary);
  // The open stream has read nothing yet, so it shows what became of the first file. Writing in
  // place would truncate it; putting a new file under the name leaves the old data with the open
  // handle.
  ASSERT_TRUE(print_through_file(shell, file, writes("second print"), as_document));
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(earlier)), std::istreambuf_iterator<char>()), "first print");
  EXPECT_EQ(read(file), "second print");
  EXPECT_EQ(shell.printed, (std::vector<std::string>{"first print", "second print"}));
  EXPECT_EQ(names(), std::vector<std::string>{file.filename().string()});  // no part left beside it

  // A write that fails leaves nothing behind and prints nothing.
  const auto other = print_file("lumora-doc-", "-d-8.pdf");
  auto failed = print_through_file(
      shell, other,
      [](const fs::path& to) -> Result<void> {
        // This writer fails after creating a file, so there is a partial one to clean up. The
        // target must not appear either, and the count of 2 shows that printing was never tried.
        std::ofstream(to, std::ios::binary) << "half";
        return fail("No space left on device (os error 28)");
      },
      as_document);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "No space left on device (os error 28)");
  EXPECT_EQ(names(), std::vector<std::string>{file.filename().string()});
  EXPECT_EQ(shell.printed.size(), 2u);

  // The services do not hold a copy here, so the file had to stay until now.
  remove_own_print_files();
  EXPECT_TRUE(names().empty());
}

TEST_F(PrintFiles, GoneAsSoonAsThePrintServicesHoldTheirOwnCopy) {
  Recorder cups(true);
  const auto file = print_file("lumora-sheet-", ".png");
  ASSERT_TRUE(print_through_file(cups, file, writes("sheet"), as_document));
  EXPECT_EQ(cups.printed, std::vector<std::string>{"sheet"});
  EXPECT_TRUE(names().empty());
  // A refused job takes the file with it too.
  cups.failWith = "The printer \"x\" is not installed";
  // The refusal must reach the caller as an error, and the file goes all the same, as nobody is
  // left to read it.
  EXPECT_FALSE(print_through_file(cups, file, writes("sheet"), as_document));
  EXPECT_TRUE(names().empty());
}

TEST_F(PrintFiles, StartUpRemovesEarlierRunsFilesOlderThanADay) {
  const auto own = std::to_string(process_id());
  // 25 and 23 hours lie an hour either side of the limit of one day, so a slow test run cannot tip
  // a case over.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(25);
  const auto fresh = fs::file_time_type::clock::now() - std::chrono::hours(23);
  // A name needs a known prefix followed by a process number to be removed, so abc or nothing in
  // that place keeps the file. Age alone is not enough either: this run's own file stays although
  // it is old.
  const struct {
    std::string name;
    fs::file_time_type changed;
    bool kept;
  } cases[] = {
      {"lumora-doc-1234-d-7.pdf", old, false},
      {"lumora-sheet-1234.png", old, false},
      {"lumora-qr-1234.png", old, false},
      {"lumora-doc-1234-d-7.pdf.part-3", old, false},  // left by a crash mid-write
      {"lumora-doc-1235-d-7.pdf", fresh, true},        // another instance may still print it
      {"lumora-sheet-" + own + ".png", old, true},     // this run's own: removed at close
      {"lumora-sheet-abc.png", old, true},             // not a print file's name
      {"lumora-sheet-.png", old, true},
      {"lumora-fuzz.x1", old, true},
      {"photo-1234.png", old, true},
  };
  for (const auto& c : cases) {
    std::ofstream(tmp_ / c.name) << "x";
    // The time is set after the stream has closed, since writing would stamp the file with the
    // present again.
    fs::last_write_time(tmp_ / c.name, c.changed);
  }
  // An old folder whose name starts like a print file's must survive: the clean-up is meant for
  // files.
  fs::create_directories(tmp_ / "lumora-doc-1236-folder");
  fs::last_write_time(tmp_ / "lumora-doc-1236-folder", old);

  remove_stale_print_files();
  for (const auto& c : cases) EXPECT_EQ(fs::exists(tmp_ / c.name), c.kept) << c.name;
  EXPECT_TRUE(fs::exists(tmp_ / "lumora-doc-1236-folder"));
}

}  // namespace
}  // namespace lumora::platform
