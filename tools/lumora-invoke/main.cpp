// Runs one page command through the real dispatcher from a shell:
//   lumora-invoke COMMAND 'JSON-ARGS'    or    lumora-invoke COMMAND -   (args on stdin)
// Prints the reply as JSON and exits 0, or prints the error text and exits 1.
#include <cstdio>
#include <future>
#include <iostream>
#include <iterator>
#include <string>

#include "bridge/dispatcher.hpp"
#include "platform/services.hpp"
#include "support/settings.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: lumora-invoke COMMAND ['JSON-ARGS' | -]\n";
    return 2;
  }
  const std::string command = argv[1];
  std::string text = argc == 3 ? argv[2] : "{}";
  if (text == "-") {
    std::ios::sync_with_stdio(false);
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  auto args = lumora::Json::parse(text, nullptr, false);
  if (args.is_discarded()) {
    std::cerr << "lumora-invoke: the arguments are not valid JSON\n";
    return 2;
  }

  auto loaded = lumora::load_settings(lumora::settings_path());
  if (loaded.warning) std::cerr << *loaded.warning << '\n';

  std::promise<lumora::bridge::Reply> done;
  auto reply = done.get_future();
  {
    lumora::bridge::Dispatcher dispatcher(lumora::platform::default_services(loaded.settings));
    if (!dispatcher.dispatch(command, std::move(args), [&](lumora::bridge::Reply r) { done.set_value(std::move(r)); })) {
      std::cerr << lumora::bridge::not_found_text(command) << '\n';
      return 1;
    }
    reply.wait();
  }
  auto r = reply.get();
  if (!r.ok) {
    std::cerr << r.value.get<std::string>() << '\n';
    return 1;
  }
  const std::string out = r.value.dump();
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
