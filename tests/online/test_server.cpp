/*
 * Runs an HTTPS listener on a system-chosen loopback port, with a throwaway certificate shared by
 * the whole process. Constructing a TestServer registers one route for GET and POST, binds the
 * port and then accepts on a background thread; the route records the request, picks up the
 * current handler and runs it. Tests read the record and swap the handler from their own thread,
 * guarded by the same mutex. The certificate doubles as the CA file that services() hands to the
 * client.
 */
#include "test_server.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "certificate.hpp"

namespace lumora::online::testing {
namespace {

// Made once per test process and removed when it exits.
struct TestCertificate {
  std::filesystem::path folder;
  vendorsim::CertificateFiles files;
  TestCertificate()
      : folder(std::filesystem::temp_directory_path() /
               ("lumora-vendor-test-cert-" + std::to_string(static_cast<long>(::getpid())))) {
    auto made = vendorsim::ensure_certificate(folder);
    if (!made) throw std::runtime_error(made.error());
    files = *made;
  }
  ~TestCertificate() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

const vendorsim::CertificateFiles& test_certificate() {
  static const TestCertificate certificate;
  return certificate.files;
}

}  // namespace

const std::filesystem::path& test_ca_file() { return test_certificate().cert; }

TestServer::TestServer(Handler handler)
    : server_(test_certificate().cert.c_str(), test_certificate().key.c_str()), handler_(std::move(handler)) {
  auto route = [this](const httplib::Request& req, httplib::Response& res) {
    Handler h;
    {
      // Recording and copying share one lock, and the handler runs after its release, so a slow
      // handler does not block received() or answer(), and a swap cannot destroy the function
      // being run.
      std::lock_guard lock(mutex_);
      received_.push_back({req.method, req.target, req.path, req.headers, req.body});
      h = handler_;
    }
    if (h) {
      h(req, res);
    } else {
      res.status = 500;
    }
  };
  // The path is matched after decoding, and "." does not match a line break.
  server_.Get("[\\s\\S]*", route);
  server_.Post("[\\s\\S]*", route);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test server cannot listen on 127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

TestServer::~TestServer() {
  // stop() only reaches a running accept loop.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_.stop();
  thread_.join();
}

void TestServer::answer(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<Received> TestServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

platform::Services TestServer::services() const {
  platform::Services s;
  s.settings.vendorBaseUrl = base_url();
  s.settings.caFile = test_ca_file().string();
  return s;
}

TestServer::Handler reply(int status, std::string body, std::string contentType) {
  return [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    // With no type given the body is set directly, because set_content would add a Content-Type
    // header.
    if (contentType.empty()) {
      res.body = body;
    } else {
      res.set_content(body, contentType.c_str());
    }
  };
}

}  // namespace lumora::online::testing
