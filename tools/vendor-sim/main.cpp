// lumora-vendor-sim: the vendor service on 127.0.0.1 for the demo run and tests.
//
//   lumora-vendor-sim --state-dir DIR [--port N] [--otp CODE] [--token-lifetime SECONDS]
//                     [--vendor-id AA-AA-0000]... [--stall answer|body] [--stall-path PREFIX]
//                     [--stall-count N]
//
// Prints key=value lines (base-url, ca-file, vendor-id, otp, print-code) once it
// listens, then one line per request on stderr.
#include <httplib.h>
#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "certificate.hpp"
#include "simulator.hpp"

namespace {

// Returns the exit code 2, so main can leave with one return statement. An empty problem, as for
// --help, prints the usage text alone.
int usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "lumora-vendor-sim: " << problem << "\n";
  std::cerr << "usage: lumora-vendor-sim --state-dir DIR [--port N] [--otp CODE] [--token-lifetime SECONDS]\n"
               "                         [--vendor-id AA-AA-0000]... [--stall answer|body] [--stall-path PREFIX]\n"
               "                         [--stall-count N]\n";
  return 2;
}

// Accepts a number only if it takes up the whole text: for "80x" stol stops after two of three
// characters, so the result is false. Text without digits or beyond the range of long makes stol
// throw, which also gives false. `out` may already have been overwritten when the result is false.
bool parse_int(const std::string& text, long min, long max, long& out) {
  try {
    std::size_t used = 0;
    out = std::stol(text, &used);
    return used == text.size() && out >= min && out <= max;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Ctrl-C and SIGTERM stop the server from a thread of their own rather than
  // from a signal handler; every thread started later inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // sigwait below needs these signals blocked; otherwise their default action would end the
  // process at once.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::filesystem::path stateDir;
  long port = 0;
  lumora::vendorsim::Options options;
  bool vendorGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return usage("");
    // Apart from help, options come in pairs with a value, so the value is taken here before the
    // name is looked at. An unknown option at the very end is therefore reported as missing its
    // value.
    if (i + 1 >= argc) return usage("missing value for " + arg);
    const std::string value = argv[++i];
    long n = 0;
    if (arg == "--state-dir") {
      stateDir = value;
    } else if (arg == "--port") {
      if (!parse_int(value, 0, 65535, n)) return usage("--port takes 0 to 65535");
      port = n;
    } else if (arg == "--otp") {
      // The code stays a string, so leading zeros survive: "0042" is not the same as "42".
      if (value.size() != 4 || value.find_first_not_of("0123456789") != std::string::npos) {
        return usage("--otp takes four digits");
      }
      options.otp = value;
    } else if (arg == "--token-lifetime") {
      if (!parse_int(value, 1, 365L * 24 * 3600, n)) return usage("--token-lifetime takes a number of seconds");
      options.tokenLifetime = std::chrono::seconds(n);
    } else if (arg == "--vendor-id") {
      // The first --vendor-id drops the default list, and later ones add to the new list.
      if (!vendorGiven) options.vendorIds.clear();
      vendorGiven = true;
      options.vendorIds.push_back(value);
    } else if (arg == "--stall") {
      if (value == "answer") {
        options.stall = lumora::vendorsim::Stall::Answer;
      } else if (value == "body") {
        options.stall = lumora::vendorsim::Stall::Body;
      } else {
        return usage("--stall takes answer or body");
      }
    } else if (arg == "--stall-path") {
      if (value.empty() || value[0] != '/') return usage("--stall-path takes a path beginning with /");
      options.stallPath = value;
    } else if (arg == "--stall-count") {
      // With 0 no request stalls, because should_stall compares the count reached so far with this
      // limit. The negative values that it treats as unlimited are refused here.
      if (!parse_int(value, 0, 1000000, n)) return usage("--stall-count takes a number");
      options.stallCount = static_cast<int>(n);
    } else {
      return usage("unknown option " + arg);
    }
  }
  if (stateDir.empty()) return usage("--state-dir is required");

  auto cert = lumora::vendorsim::ensure_certificate(stateDir);
  if (!cert) {
    std::cerr << "lumora-vendor-sim: " << cert.error() << "\n";
    return 1;
  }
  auto sim = lumora::vendorsim::Simulator::create(options);
  if (!sim) {
    std::cerr << "lumora-vendor-sim: " << sim.error() << "\n";
    return 1;
  }

  // The server loads both PEM files as it is constructed, so they must exist by now; is_valid
  // tells whether that worked.
  httplib::SSLServer server(cert->cert.c_str(), cert->key.c_str());
  if (!server.is_valid()) {
    std::cerr << "lumora-vendor-sim: cannot use the certificate in " << stateDir << "\n";
    return 1;
  }
  (*sim)->install(server);
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::cerr << req.method << ' ' << req.target << " -> " << res.status << '\n';
  });
  // Port 0 lets the system pick a free port. Binding is kept apart from serving so that the real
  // port is known in time for the base-url line below.
  const int bound = port == 0
                        ? server.bind_to_any_port("127.0.0.1")
                        : (server.bind_to_port("127.0.0.1", static_cast<int>(port)) ? static_cast<int>(port) : -1);
  if (bound <= 0) {
    std::cerr << "lumora-vendor-sim: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }

  std::cout << "base-url=https://127.0.0.1:" << bound << "\n"
            << "ca-file=" << std::filesystem::absolute(cert->cert).string() << "\n";
  for (const auto& id : options.vendorIds) std::cout << "vendor-id=" << id << "\n";
  std::cout << "otp=" << options.otp << "\n";
  // Gives a caller what it needs to open an order, for example print-code=ord-20418:A1010.
  for (const auto& order : (*sim)->samples())
    std::cout << "print-code=" << order.orderId << ":" << order.printCode << "\n";
  // Output to a pipe is buffered, and listen_after_bind blocks: without the flush, a parent
  // process waiting for these lines would not see them.
  std::cout << std::flush;

  // Stalled handlers are woken before the stop, because the server waits for its worker threads
  // before listen_after_bind returns. Without the release, shutdown could hang until the wait in
  // wait_for_release runs out.
  std::thread([&server, &sim, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    (*sim)->release_stalls();
    server.stop();
  }).detach();
  server.listen_after_bind();
  return 0;
}
