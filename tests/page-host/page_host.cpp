// lumora-page-host: a test-only stand-in for the application window. It serves
// the built page to a browser and forwards the page's invoke calls to the real
// command dispatcher, so a browser test exercises the same handlers, settings
// and platform services as the desktop application. Never shipped.
//
//   lumora-page-host --root DIR
//
// Listens on 127.0.0.1 only, on a port the system picks, and prints
//   url=http://127.0.0.1:PORT/
//   token=<random hex>
// once it listens. Every invoke call must carry the token in the
// X-Lumora-Bridge header: anything else on the machine that finds the port
// could otherwise print, read files or use the stored session.
#include <httplib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "bridge/dispatcher.hpp"
#include "bridge/parse.hpp"
#include "platform/services.hpp"
#include "platform/system.hpp"
#include "support/settings.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTokenHeader = "X-Lumora-Bridge";

httplib::Server* g_server = nullptr;

void on_signal(int) {
  if (g_server) g_server->stop();
}

std::string random_token() {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) out.push_back(kHex[rd() & 15]);
  return out;
}

std::string content_type(const fs::path& file) {
  static const std::map<std::string, std::string> kTypes{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ttf", "font/ttf"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
  };
  const auto it = kTypes.find(file.extension().string());
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

bool inside(const fs::path& root, const fs::path& candidate) {
  const auto rel = candidate.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

// The application's asset lookup: the path, path + ".html", path +
// "/index.html", then the page itself, so client-side routes load the page.
std::optional<fs::path> find_file(const fs::path& root, std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  for (const std::string& t : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(root / t, ec);
    if (ec || !inside(root, full)) continue;
    if (fs::is_regular_file(full, ec)) return full;
  }
  return std::nullopt;
}

std::optional<std::string> read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Answers like the window's bridge does, so the browser side can resolve and
// reject exactly as the page expects: errors as 500 with the bare text, text
// results marked as text (not JSON), every other result as JSON.
void answer(httplib::Response& res, lumora::bridge::Reply reply) {
  res.set_header("Cache-Control", "no-store");
  if (!reply.ok) {
    res.status = 500;
    res.set_content(reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump(),
                    "text/plain; charset=utf-8");
  } else if (reply.value.is_string()) {
    res.status = 200;
    res.set_header("X-Lumora-Kind", "text");
    res.set_content(reply.value.get<std::string>(), "text/plain; charset=utf-8");
  } else {
    res.status = 200;
    res.set_header("X-Lumora-Kind", "json");
    res.set_content(reply.value.dump(-1, ' ', false, lumora::Json::error_handler_t::replace), "application/json");
  }
}

int usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "lumora-page-host: " << problem << "\n";
  std::cerr << "usage: lumora-page-host --root DIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path root;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else {
      return usage("unknown option " + arg);
    }
  }
  if (root.empty()) return usage("--root is required");
  std::error_code ec;
  root = fs::canonical(root, ec);
  if (ec || !fs::is_regular_file(root / "index.html")) {
    return usage("no built page (index.html) in " + root.string());
  }

  const auto loaded = lumora::load_settings(lumora::platform::settings_path());
  if (loaded.warning) std::cerr << "lumora-page-host: settings: " << *loaded.warning << "\n";
  lumora::bridge::Dispatcher dispatcher(lumora::platform::default_services(loaded.settings));
  const std::string token = random_token();

  httplib::Server server;
  // Each call waiting on the network holds a worker; keep-alive connections
  // of the browser hold some more. Too few workers would stall the page.
  server.new_task_queue = [] { return new httplib::ThreadPool(24); };

  server.Post(R"(/__invoke/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value(kTokenHeader) != token) {
      res.status = 403;
      res.set_content("Not allowed", "text/plain");
      return;
    }
    // The server has already percent-decoded the path.
    const std::string name = req.matches[1];
    // Parsed exactly as the window's bridge parses it.
    lumora::Json args = lumora::bridge::parse_json(req.body).value_or(lumora::Json::object());

    auto done = std::make_shared<std::promise<lumora::bridge::Reply>>();
    auto replied = done->get_future();
    if (!dispatcher.dispatch(name, std::move(args),
                             [done](lumora::bridge::Reply r) { done->set_value(std::move(r)); })) {
      answer(res, lumora::bridge::Reply{false, lumora::Json(lumora::bridge::not_found_text(name))});
      return;
    }
    answer(res, replied.get());
  });

  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    const auto file = find_file(root, req.path);
    auto bytes = file ? read_all(*file) : std::nullopt;
    if (!bytes) {
      res.status = 404;
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(*bytes), content_type(*file).c_str());
  });

  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::cerr << "lumora-page-host: cannot listen on 127.0.0.1\n";
    return 1;
  }
  std::cout << "url=http://127.0.0.1:" << port << "/\n"
            << "token=" << token << "\n"
            << std::flush;

  g_server = &server;
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  server.listen_after_bind();
  return 0;
}
