/*
 * Checks what the program answers on its command line before a window is opened. A helper passes
 * arguments to answer_command_line with string streams in place of the standard ones, then returns
 * the status and both texts together. An empty status means that the program should go on and open
 * its window; a number is the exit status.
 */
#include "shell/command_line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Answer {
  std::optional<int> status;
  std::string out;
  std::string err;
};

// Takes the arguments without the program name and puts that in front, as argv[0]. The array has
// no closing null pointer, so the count alone marks its end.
Answer answer(std::vector<const char*> args) {
  args.insert(args.begin(), "lumora-desktop");
  std::ostringstream out;
  std::ostringstream err;
  auto status = lumora::shell::answer_command_line(static_cast<int>(args.size()), args.data(), out, err);
  return {status, out.str(), err.str()};
}

TEST(CommandLine, NoArgumentsOpensTheWindow) {
  const auto a = answer({});
  EXPECT_FALSE(a.status.has_value());
  EXPECT_EQ(a.out, "");
  EXPECT_EQ(a.err, "");
}

TEST(CommandLine, VersionAndHelpAnswerOnStandardOutput) {
  const auto version = answer({"--version"});
  EXPECT_EQ(version.status, 0);
  // LUMORA_VERSION has to be a string literal, since it is joined to its neighbours at compile
  // time.
  EXPECT_EQ(version.out, "lumora-desktop " LUMORA_VERSION "\n");
  EXPECT_EQ(version.err, "");

  for (const char* flag : {"--help", "-h"}) {
    const auto help = answer({flag});
    EXPECT_EQ(help.status, 0) << flag;
    // rfind with position 0 can match at the very start alone, so this tests for a prefix.
    EXPECT_EQ(help.out.rfind("Usage: lumora-desktop [--help | --version]\n", 0), 0u) << help.out;
    // Support staff look for the settings file here first (spelt the
    // platform's way: "lumora-desktop\\config.json" on Windows).
    const std::string file = (std::filesystem::path("lumora-desktop") / "config.json").string();
    EXPECT_NE(help.out.find(file), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "") << flag;
  }
}

TEST(CommandLine, AnythingElseIsRefusedNamingTheArgument) {
  const struct {
    // A known flag is accepted just by itself: "--version --help" is refused, naming the second.
    // "--helpme" shows that a prefix is not enough, and an empty argument is shown as a pair of
    // quotes so that the message still names something.
    std::vector<const char*> args;
    const char* named;
  } cases[] = {
      {{"--verbose"}, "--verbose"},
      {{"/srv/photos"}, "/srv/photos"},
      {{"--version", "--help"}, "--help"},
      {{"--helpme"}, "--helpme"},
      {{""}, "\"\""},
  };
  for (const auto& c : cases) {
    const auto a = answer(c.args);
    EXPECT_EQ(a.status, 2) << c.named;
    EXPECT_EQ(a.out, "") << c.named;
    EXPECT_NE(a.err.find(c.named), std::string::npos) << a.err;
  }
}

}  // namespace
