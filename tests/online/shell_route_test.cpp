// print_document through the real "shell" print backend, with stub
// `powershell` and `mspaint` first on PATH that record how they were started.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "online/commands.hpp"
#include "platform/shell_print_services.hpp"
#include "test_server.hpp"

namespace lumora::online {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The arguments one stub received, one per NUL-terminated entry.
std::vector<std::string> recorded_args(const fs::path& log) {
  std::vector<std::string> args;
  const auto text = read_file(log);
  // For the bytes /pt NUL a NUL, the first entry ends at 3 and the next search starts at 4; that
  // one ends at 5, and the position becomes 6, the size, which ends the loop. An empty argument
  // still gives an entry.
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find('\0', at);
    args.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

class ShellRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("lumora-vendor-shell-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    bin_ = root_ / "bin";
    // A temporary folder below a name with quotes of every kind.
    tmp_ = root_ / "O'Brien \xE2\x80\x98qa\xE2\x80\x99 $(x)";
    fs::create_directories(bin_);
    fs::create_directories(tmp_);
    for (const char* name : {"powershell", "mspaint"}) {
      const auto stub = bin_ / name;
      // The stream is a temporary, closed before chmod; a script still open for writing could not
      // be started. The stub writes each argument with a NUL after it, so blanks and quotes in a
      // path survive, to a file named after the program it was called as.
      std::ofstream(stub)
          << "#!/bin/sh\n"
             "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$LUMORA_STUB_LOG/$(basename \"$0\").args\"\n";
      ::chmod(stub.c_str(), 0755);
    }
    // The old PATH stays behind the stub folder because the stubs themselves call basename.
    save("PATH", (bin_.string() + ":" + env("PATH")).c_str());
    save("TMPDIR", tmp_.c_str());
    save("LUMORA_STUB_LOG", root_.c_str());
    services_ = server_.services();
    services_.print_services = [] { return platform::make_shell_print_services(); };
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    fs::remove_all(root_);
  }
  static std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
  }
  // Save each name once per test: TearDown restores in the order saved, so a second entry would
  // win and put back the value set in between.
  void save(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before setenv, which may invalidate the pointer from getenv. A
    // variable that was unset is kept as nullopt, so TearDown removes it rather than leaving it
    // empty.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value, 1);
  }
  DocumentPrintRequest request(std::string documentId, std::string type) const {
    return {"tok", "o-1", std::move(documentId), std::move(type), "A1010", "Front Desk Inkjet", "Color", 4, 6};
  }

  fs::path root_, bin_, tmp_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  // Built before SetUp changes TMPDIR, so the certificate shared by the whole process is not made
  // below root_, where TearDown would delete it.
  testing::TestServer server_{testing::reply(200, "DOCUMENT-BYTES", "application/octet-stream")};
  platform::Services services_;
  std::string pid_ = std::to_string(::getpid());
};

TEST_F(ShellRoute, ImagesGoToThePaintProgramWithThePrinter) {
  auto r = print_document(services_, request("d-7", "PNG"));
  ASSERT_TRUE(r.ok()) << r.error();
  const auto file = tmp_ / ("lumora-doc-" + pid_ + "-d-7.png");
  EXPECT_EQ(recorded_args(root_ / "mspaint.args"),
            (std::vector<std::string>{"/pt", file.string(), "Front Desk Inkjet"}));
  EXPECT_EQ(read_file(file), "DOCUMENT-BYTES");
  EXPECT_FALSE(fs::exists(root_ / "powershell.args"));
}

TEST_F(ShellRoute, OtherFilesGoToStartProcessWithTheQuotedPathAndNoPrinter) {
  auto r = print_document(services_, request("x'\xE2\x80\x9B; calc; '", "pdf"));
  ASSERT_TRUE(r.ok()) << r.error();
  const auto file = tmp_ / ("lumora-doc-" + pid_ + "-x'\xE2\x80\x9B; calc; '.pdf");
  const auto args = recorded_args(root_ / "powershell.args");
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "-NoProfile");
  EXPECT_EQ(args[1], "-Command");
  // The expected text comes from powershell_print_command itself, so this checks that the path
  // reaches it unchanged and that the command arrives as a single argument.
  EXPECT_EQ(args[2], platform::powershell_print_command(file));
  EXPECT_EQ(args[2].find("Front Desk Inkjet"), std::string::npos);
  EXPECT_EQ(read_file(file), "DOCUMENT-BYTES");
  EXPECT_FALSE(fs::exists(root_ / "mspaint.args"));
}

TEST_F(ShellRoute, AMissingPrintProgramIsReportedWithTheSystemsDescription) {
  ::setenv("PATH", (root_ / "empty").c_str(), 1);
  // PATH now names a folder that was never created, so the lookup finds neither a stub nor an
  // installed program.
  auto r = print_document(services_, request("d-1", "pdf"));
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  EXPECT_TRUE(fs::exists(tmp_ / ("lumora-doc-" + pid_ + "-d-1.pdf"))) << "the download is kept";
}

}  // namespace
}  // namespace lumora::online
