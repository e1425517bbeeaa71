// Runs one page command through the real command table from a shell:
//   lumora-invoke COMMAND 'JSON-ARGS'    or    lumora-invoke COMMAND -   (args on stdin)
// Prints the reply as JSON and exits 0, or prints the error text and exits 1.
// `lumora-invoke --commands-json` prints the command table for the page's map;
// `lumora-invoke --version` the version, as lumora-desktop does.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "bridge/commands.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/parse.hpp"
#include "platform/services.hpp"
#include "platform/system.hpp"
#include "support/big_buffer.hpp"
#include "support/settings.hpp"

namespace {

// A data URL of a large photo is tens of megabytes of plain ASCII; writing it
// between quotes directly is many times faster than a general JSON escape.
bool needs_escaping(const std::string& text) {
  return std::ranges::any_of(text, [](unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x7f; });
}

void write_json(const lumora::Json& value) {
  if (value.is_string() && !needs_escaping(value.get_ref<const std::string&>())) {
    const auto& text = value.get_ref<const std::string&>();
    std::fputc('"', stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputs("\"\n", stdout);
    return;
  }
  const std::string out = value.dump(-1, ' ', false, lumora::Json::error_handler_t::replace);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
}

// Standard input whole. A file's size is known up front, so a data URL of
// tens of megabytes lands in one buffer with room for the parser's padding.
std::string read_stdin() {
  std::string text;
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    lumora::resize_fresh(text, static_cast<std::size_t>(st.st_size) + lumora::bridge::parse_padding());
    text.resize(std::fread(text.data(), 1, static_cast<std::size_t>(st.st_size), stdin));
  }
  char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) text.append(chunk, n);
  return text;
}

std::string usage() {
  return "usage: lumora-invoke COMMAND ['JSON-ARGS' | -]\n"
         "       lumora-invoke --commands-json | --help | --version\n"
         "\n"
         "Commands and their JSON arguments (optionalNumber: a number, null or absent;\n"
         "optionalBoolean: true, false, null or absent, which is false; optionalRect:\n"
         "{\"x\", \"y\", \"width\", \"height\"} in whole pixels, null or absent):\n" +
         lumora::bridge::describe_commands();
}

}  // namespace

// glibc's allocator backs its large blocks with transparent huge pages only
// when told so by a tunable read at process start. One command here moves
// tens of megabytes through fresh buffers, and on virtual machines the
// first-touch fault of every 4 KiB page costs more than the work: with huge
// pages print_sheet runs in about 60 % of the time. Arguments read from
// standard input are the large ones (a photo's data URL), so in that case the
// tool sets the tunable and starts itself again, once; a second start costs
// more than it saves for small arguments.
void use_huge_pages(char** argv) {
#ifdef __linux__
  constexpr const char* kTunable = "glibc.malloc.hugetlb=1";
  const char* current = std::getenv("GLIBC_TUNABLES");
  if (current && std::strstr(current, "glibc.malloc.hugetlb")) return;
  const std::string value = current && *current ? std::string(current) + ":" + kTunable : kTunable;
  if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Could not start again: carry on with the allocator as it is.
#else
  (void)argv;
#endif
}

int main(int argc, char** argv) {
  lumora::platform::use_binary_standard_streams();
  if (argc == 3 && std::strcmp(argv[2], "-") == 0) use_huge_pages(argv);
  if (argc == 2 && std::strcmp(argv[1], "--commands-json") == 0) {
    std::cout << lumora::bridge::commands_json_text();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "lumora-invoke " LUMORA_VERSION "\n";
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << usage();
    return 0;
  }
  if (argc < 2 || argc > 3) {
    std::cerr << usage();
    return 2;
  }
  const std::string command = argv[1];
  std::string text = argc == 3 ? argv[2] : "{}";
  if (text == "-") text = read_stdin();
  auto parsed = lumora::bridge::parse_json_in_place(text);
  if (!parsed) {
    std::cerr << "lumora-invoke: the arguments are not valid JSON\n";
    return 2;
  }

  auto loaded = lumora::load_settings(lumora::platform::settings_path());
  if (loaded.warning) std::cerr << *loaded.warning << '\n';

  // One command, nothing else to answer meanwhile: it runs on this thread,
  // through the same table and error handling as the window's, without the
  // dispatcher's command thread and reading pool to start and stop.
  const auto r =
      lumora::bridge::run_command(lumora::platform::default_services(loaded.settings), command, std::move(*parsed));
  if (!r.ok) {
    std::cerr << r.value.get<std::string>() << '\n';
    return 1;
  }
  write_json(r.value);
  // The reply is out before the process's end, which may still finish
  // writing thumbnails to the shared folder.
  std::fflush(stdout);
  return 0;
}
