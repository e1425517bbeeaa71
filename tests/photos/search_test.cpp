/*
 * Runs search_images on real files and checks the JSON it returns. Each test fills a TempTree,
 * asks through search(), and compares names or full paths. Where the file system decides the walk
 * order, names are compared as multisets, which ignore order but still count repeats.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "photos/commands.hpp"
#include "temp_tree.hpp"

namespace lumora::photos {
namespace {

using testing::TempTree;

std::multiset<std::string> names_of(const Json& results) {
  std::multiset<std::string> out;
  for (const auto& r : results) out.insert(r["name"].get<std::string>());
  return out;
}

// A failed search is recorded without ending the test; the empty array returned then lets the
// caller's own checks go on.
Json search(const std::string& folder, const std::string& query) {
  auto r = search_images(folder, query);
  EXPECT_TRUE(r) << r.error();
  return r ? *r : Json::array();
}

TEST(SearchImages, MatchesImageNamesByLowerCasedSubstring) {
  TempTree t;
  for (const char* f : {"Diploma.JPG", "ipl.png", "report.pdf", "Ipl-notes.txt", "x.jpeg", "photo.Png", "photo.JPEG",
                        "photo.gif", "photo.jpg.txt", "photo", ".png", "trail .jpg", "trail.jpg", "\xC4\xB0stanbul.jpg",
                        "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3.jpg"}) {
    t.file(f);
  }
  // The query JPG finds Diploma.JPG but not photo.JPEG, whose lower-cased name holds "jpeg", nor
  // photo.jpg.txt, whose last extension is no image type.
  const struct {
    const char* query;
    std::multiset<std::string> names;
  } cases[] = {
      {"ipl", {"Diploma.JPG", "ipl.png"}},
      {"JPG",
       {"Diploma.JPG", "trail .jpg", "trail.jpg", "\xC4\xB0stanbul.jpg", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3.jpg"}},
      {"photo", {"photo.Png", "photo.JPEG"}},
      {"l .", {"trail .jpg"}},
      {"trail ", {"trail .jpg"}},
      {"\xC4\xB0", {"\xC4\xB0stanbul.jpg"}},  // İ on both sides: i + U+0307
      {"i\xCC\x87stan", {"\xC4\xB0stanbul.jpg"}},
      {"\xCE\xBF\xCF\x83.", {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3.jpg"}},  // medial: a letter follows the stop
      {"zzz", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names_of(search(t.str(), c.query)), c.names) << c.query;

  // An empty query matches each image name. Of the fifteen files, report.pdf, Ipl-notes.txt,
  // photo.gif, photo.jpg.txt, photo and .png drop out.
  const Json all = search(t.str(), "");
  EXPECT_EQ(all.size(), 9u);  // every image file, hidden names and odd extensions excluded
  for (const auto& r : all) {
    EXPECT_EQ(r.begin().key(), "name");  // name before path
    EXPECT_EQ(r["path"], (t.root() / r["name"].get<std::string>()).string());
  }
}

TEST(SearchImages, WalksEverythingBelowButNoLinks) {
  TempTree t;
  t.file("a/b/c/deep.jpg");
  t.file(".hidden/secret.png");
  t.file("holiday.jpg/inside.jpg");
  t.file("one/same.png");
  t.file("two/same.png");
  // The ../ puts this file beside the tree, out of reach of TempTree's cleanup, hence the process
  // id in its name and the removal at the end.
  const auto outside = t.file("../lumora-outside-" + std::to_string(::getpid()) + ".jpg");
  std::filesystem::create_directory_symlink(t.root() / "a", t.root() / "link-to-dir");
  std::filesystem::create_symlink(t.root() / "one/same.png", t.root() / "link-to-file.png");
  std::filesystem::create_symlink(outside, t.root() / "outside.jpg");

  const Json results = search(t.str(), "");
  EXPECT_EQ(names_of(results),
            (std::multiset<std::string>{"deep.jpg", "secret.png", "inside.jpg", "same.png", "same.png"}));
  // Two files are called same.png; five distinct paths show that both were found, not one of them
  // twice.
  std::set<std::string> paths;
  for (const auto& r : results) paths.insert(r["path"].get<std::string>());
  EXPECT_EQ(paths.size(), 5u);
  EXPECT_TRUE(paths.count((t.root() / "a/b/c/deep.jpg").string()));
  std::filesystem::remove(outside);
}

TEST(SearchImages, FollowsAStartingLinkAndAcceptsAStartingFile) {
  TempTree t;
  const auto photo = t.file("real/Portrait.jpg");
  // A link given as the starting folder is followed, unlike links met below it, and the result
  // keeps the link's name: start/Portrait.jpg, not real/Portrait.jpg.
  std::filesystem::create_directory_symlink(t.root() / "real", t.root() / "start");
  const Json via_link = search((t.root() / "start").string(), "");
  ASSERT_EQ(via_link.size(), 1u);
  EXPECT_EQ(via_link[0]["path"], (t.root() / "start/Portrait.jpg").string());

  const Json file = search(photo.string(), "portrait");
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0]["name"], "Portrait.jpg");
  EXPECT_EQ(file[0]["path"], photo.string());
  EXPECT_TRUE(search(photo.string(), "other").empty());
}

TEST(SearchImages, KeepsTheFolderTextAsGiven) {
  TempTree t;
  t.file("x.png");
  // The slash already at the end is not doubled when the file name is joined on.
  const Json r = search(t.str() + "/", "");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["path"], t.str() + "/x.png");
}

TEST(SearchImages, StopsAtTheFirstHundredInWalkOrder) {
  TempTree t;
  for (int i = 0; i < 250; ++i) t.file("match_" + std::to_string(i) + ".jpg");
  // Directory order is unspecified, so the expected order is read from the same unchanged folder
  // instead of being sorted.
  std::vector<std::string> listed;
  for (const auto& e : std::filesystem::directory_iterator(t.root())) listed.push_back(e.path().filename().string());
  const Json r = search(t.str(), "MATCH");
  ASSERT_EQ(r.size(), 100u);
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(r[i]["name"], listed[i]) << i;
}

TEST(SearchImages, MissingFoldersAndUnreadableOnesAreSkipped) {
  EXPECT_TRUE(search("/nonexistent/lumora/photos", "").empty());
  EXPECT_TRUE(search("", "").empty());
  TempTree t;
  EXPECT_TRUE(search(t.str(), "").empty());

  t.file("open/a.jpg");
  // The photo must go in before the mode drops to 0, and the mode is restored at the end so that
  // an ordinary user's TempTree can empty the folder. The child leaves through _Exit, which runs
  // no destructors, so it does not delete the parent's tree.
  const auto closed = t.dir("closed");
  t.file("closed/b.jpg");
  ::chmod(closed.c_str(), 0);
  // Root reads any folder; the walk runs as an ordinary user in a child.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && ::setuid(65534) != 0) std::_Exit(2);
        std::_Exit(names_of(search(t.str(), "")) == std::multiset<std::string>{"a.jpg"} ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::chmod(closed.c_str(), 0755);
}

TEST(SearchImages, NamesThatAreNotUnicodeAreSkippedAndPathsReplaced) {
  TempTree t;
  t.file(std::string("bad\xFF.jpg"));
  t.file(std::string("dir\xFE/ok.jpg"));
  // A bad byte in the file's own name drops the file; one in a folder name becomes U+FFFD (EF BF
  // BD), so that path no longer matches the bytes on disk.
  const Json r = search(t.str(), "");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["name"], "ok.jpg");
  EXPECT_EQ(r[0]["path"], t.str() + "/dir\xEF\xBF\xBD/ok.jpg");
}

}  // namespace
}  // namespace lumora::photos
