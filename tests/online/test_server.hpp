#pragma once
// An HTTPS server on 127.0.0.1 inside the test process. Each test sets the
// answer; the server keeps every request it received.
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services.hpp"

namespace lumora::online::testing {

struct Received {
  std::string method;
  std::string target;  // path and query as sent, percent-encoding intact
  std::string path;    // decoded by the server
  httplib::Headers headers;
  std::string body;
};

// The test certificate, made on first use in the temporary folder.
const std::filesystem::path& test_ca_file();

class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit TestServer(Handler handler = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  void answer(Handler handler);
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  std::vector<Received> received() const;
  // Services pointed at this server, trusting the test certificate.
  platform::Services services() const;

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  Handler handler_;
  std::vector<Received> received_;
};

// A status and body answer, with an optional Content-Type.
TestServer::Handler reply(int status, std::string body, std::string contentType = "");

}  // namespace lumora::online::testing
