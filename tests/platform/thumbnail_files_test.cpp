/*
 * Checks how shared thumbnails are named, how files are written and how they are read back,
 * against real files on disk. Each test runs in a fixture that points XDG_CACHE_HOME into a folder
 * of its own under the system's temporary directory, so the user's real cache stays untouched. The
 * variable belongs to the whole process, so the fixture puts the former value back afterwards.
 */
#include "platform/thumbnail_files.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace lumora::platform {
namespace {

namespace fs = std::filesystem;

class SharedThumbnailFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // This only makes up a name; the folder appears when a test or the tested code creates it.
    // Process id and random number keep parallel runs apart.
    root_ = fs::temp_directory_path() /
            ("lumora-thumbs-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    // The value is copied because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("XDG_CACHE_HOME")) old_ = old;
    ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  }
  void TearDown() override {
    // Unset and empty are different states, so an absent variable is removed again.
    if (old_)
      ::setenv("XDG_CACHE_HOME", old_->c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
    fs::remove_all(root_);
  }
  fs::path root_;
  std::optional<std::string> old_;
};

// The name is the MD5 of the escaped file URI, the way file managers name
// theirs; a different escaping would silently miss every shared thumbnail.
TEST_F(SharedThumbnailFolder, NamesTheFileByTheMd5OfItsUri) {
  // The "/./" step is dropped, the space becomes %20, # becomes %23, and the two UTF-8 bytes of
  // the last letter become %C3%A9.
  const auto t = shared_thumbnail("/home/user/Photos/./a b#1\xC3\xA9.jpg", "large");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->uri, "file:///home/user/Photos/a%20b%231%C3%A9.jpg");
  EXPECT_EQ(t->file, root_ / "cache/thumbnails/large/f409e9adc23aa0a9537b2a9aa24f3220.png");

  // Without XDG_CACHE_HOME (or with a relative one) the folder is ~/.cache.
  ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  const auto fallback = shared_thumbnail("/p.jpg", "x-large");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->file.parent_path(), fs::path(home) / ".cache/thumbnails/x-large");

  // Files inside the thumbnail folder itself get none.
  ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  EXPECT_FALSE(shared_thumbnail((root_ / "cache/thumbnails/large/x.png").string(), "large"));
}

TEST_F(SharedThumbnailFolder, WritesPrivatelyAndReplacesWhole) {
  const fs::path file = root_ / "cache/thumbnails/large/abc.png";
  ASSERT_TRUE(write_private_file_atomically(file, "first version"));
  ASSERT_TRUE(write_private_file_atomically(file, "second"));
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "second");
  // Mode 0600 must also hold after the replacement, not just for the first version.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);

  // A folder that cannot be made gives the system's text.
  std::ofstream(root_ / "blocker") << "x";
  // The parent path runs through a regular file, so creating the folder must fail.
  auto r = write_private_file_atomically(root_ / "blocker/large/abc.png", "x");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
}

TEST_F(SharedThumbnailFolder, StampAndHeadOfAFile) {
  fs::create_directories(root_);
  const fs::path file = root_ / "photo.jpg";
  std::ofstream(file, std::ios::binary) << std::string(1000, 'x');
  const auto when = fs::last_write_time(file);
  auto stamp = file_stamp(file.string());
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, 1000u);
  fs::last_write_time(file, when + std::chrono::seconds(7));
  auto later = file_stamp(file.string());
  ASSERT_TRUE(later);
  // The file time moved by whole seconds, so the difference is exactly 7 whatever fraction it
  // carried.
  EXPECT_EQ(later->mtime_seconds - stamp->mtime_seconds, 7);

  auto head = read_file_head(file.string(), 10);
  ASSERT_TRUE(head);
  EXPECT_EQ(*head, std::string(10, 'x'));
  // A limit beyond the end gives the whole file, not an error.
  EXPECT_EQ(read_file_head(file.string(), 5000)->size(), 1000u);
  auto missing = file_stamp((root_ / "none.jpg").string());
  ASSERT_FALSE(missing);
  // Error 2 is ENOENT.
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos);
}

}  // namespace
}  // namespace lumora::platform
