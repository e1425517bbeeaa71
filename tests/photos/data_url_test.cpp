#include <gtest/gtest.h>
#include <limits.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <thread>

#include "photos/commands.hpp"
#include "temp_tree.hpp"

namespace lumora::photos {
namespace {

using testing::TempTree;

TEST(ReadImageAsDataUrl, MimeTypeByExtensionAndPadding) {
  TempTree t;
  const std::string png_bytes = "\x89PNG\r\n\x1a\n";
  const struct {
    const char* name;
    std::string content;
    const char* url;
  } cases[] = {
      {"a.png", png_bytes, "data:image/png;base64,iVBORw0KGgo="},
      {"b.JPG", "\xFF\xD8\xFF", "data:image/jpeg;base64,/9j/"},
      {"c.jpeg", "x", "data:image/jpeg;base64,eA=="},
      {"png-in-disguise.jpg", png_bytes, "data:image/jpeg;base64,iVBORw0KGgo="},
      {"d.gif", "xy", "data:application/octet-stream;base64,eHk="},
      {"noext", "xyz", "data:application/octet-stream;base64,eHl6"},
      {".png", "x", "data:application/octet-stream;base64,eA=="},
      {"empty.png", "", "data:image/png;base64,"},
  };
  for (const auto& c : cases) {
    auto r = read_image_as_data_url(t.file(c.name, c.content).string());
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(*r, c.url) << c.name;
  }
  // The extension is the file's, not a folder's.
  auto r = read_image_as_data_url(t.file("pics.png/raw", "x").string());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "data:application/octet-stream;base64,eA==");
}

TEST(ReadImageAsDataUrl, FailuresCarryTheSystemTextAndCode) {
  TempTree t;
  auto missing = read_image_as_data_url((t.root() / "missing.png").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  auto dir = read_image_as_data_url(t.str());
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), "Is a directory (os error 21)");
}

TEST(ReadImageAsDataUrl, LargeFilesRoundTrip) {
  TempTree t;
  std::string big(3 * 1024 * 1024 + 1, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 9));
  auto r = read_image_as_data_url(t.file("big.png", big).string());
  ASSERT_TRUE(r);
  const std::string url = r->get<std::string>();
  ASSERT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
  EXPECT_EQ(url.size(), 22 + (big.size() + 2) / 3 * 4);
  EXPECT_EQ(url.substr(url.size() - 2), "==");
}

// A photo re-saved or a network share dropping while the file is read makes
// the file shorter under the reader. Each round cuts the file short the moment
// the reader opens it (told by inotify), so the cut lands inside the read:
// the command answers (an error text, or the short file when the cut came
// first) and the process lives on. A mapped read dies here with SIGBUS.
TEST(ReadImageAsDataUrl, FileShrinkingDuringTheReadNeverKillsTheHost) {
  TempTree t;
  const std::string big(32 * 1024 * 1024, 'p');
  int errors = 0;
  for (int round = 0; round < 4; ++round) {
    const auto path = t.file("photo.jpg", big);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
    std::thread shrink([&] {
      alignas(inotify_event) char event[sizeof(inotify_event) + NAME_MAX + 1];
      if (::read(watch, event, sizeof event) > 0) ::truncate(path.c_str(), 100);
    });
    auto r = read_image_as_data_url(path.string());
    shrink.join();
    ::close(watch);
    if (!r) {
      ++errors;
      EXPECT_EQ(r.error(), "The file became shorter while it was read");
      continue;
    }
    // Cut before the size was taken, or after the last byte was read.
    const std::string url = r->get<std::string>();
    EXPECT_EQ(url.rfind("data:image/jpeg;base64,cHBw", 0), 0u);
    const std::size_t encoded = url.size() - 23;
    EXPECT_TRUE(encoded == 136 || encoded == (big.size() + 2) / 3 * 4) << encoded;
  }
  RecordProperty("shrink_errors", errors);
}

}  // namespace
}  // namespace lumora::photos
