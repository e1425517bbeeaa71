#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lumora::photos
