/*
 * Gives a test a real folder that lives as long as one object: the constructor makes it, file()
 * and dir() fill it, and the destructor deletes it with its contents.
 */
#pragma once
// A throw-away folder tree under the temporary folder for walking tests.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace lumora::testing {

class TempTree {
 public:
  TempTree() {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() /
            ("lumora-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(root_);
  }
  // Passing an error code keeps a failed removal from throwing out of the destructor.
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& root() const { return root_; }
  std::string str() const { return root_.string(); }

  // Creates the file (and its folders) with `content`.
  std::filesystem::path file(const std::string& relative, const std::string& content = "") const {
    const auto p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::filesystem::path dir(const std::string& relative) const {
    const auto p = root_ / relative;
    std::filesystem::create_directories(p);
    return p;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace lumora::testing
