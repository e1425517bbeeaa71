/*
 * Plays a fixed script of bytes and pauses over TLS on the loopback address, so tests can send
 * answers a regular HTTP server would not produce. The constructor prepares the certificate and
 * the port, then starts a thread that serves one connection at a time with the same script.
 * Received requests are kept under a mutex for the test to read.
 */
#include "raw_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "test_server.hpp"

namespace lumora::online::testing {
namespace {

// Gives 0 when the header is absent. Lowercasing keeps the length, so a position found in lower
// fits head too; 17 is the length of the searched text. Its leading line break stops a match
// inside a longer header name.
std::size_t content_length(const std::string& head) {
  std::string lower;
  for (char c : head) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::stoul(head.substr(at + 17));
}

}  // namespace

RawTlsServer::RawTlsServer(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
  // Make sure the shared test certificate exists.
  const auto cert = test_ca_file();
  const auto key = cert.parent_path() / "key.pem";
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (!ctx_ || SSL_CTX_use_certificate_file(ctx_, cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("raw test server: cannot load the test certificate");
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so the system picks a free one, and getsockname reads it back below.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("raw test server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  // Started last, because serve uses the listener and the context at once.
  thread_ = std::thread([this] { serve(); });
}

RawTlsServer::~RawTlsServer() {
  stop_ = true;
  // The thread must end before the socket and context it uses are released. When idle it sees
  // stop_ within the 20 ms poll.
  thread_.join();
  ::close(listener_);
  SSL_CTX_free(ctx_);
}

platform::Services RawTlsServer::services() const {
  platform::Services s;
  s.settings.vendorBaseUrl = "https://127.0.0.1:" + std::to_string(port_);
  s.settings.caFile = test_ca_file().string();
  return s;
}

std::vector<std::string> RawTlsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawTlsServer::serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    handle(fd);
    ::close(fd);
  }
}

void RawTlsServer::handle(int fd) {
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string in;
    char buf[4096];
    std::size_t headEnd = std::string::npos;
    for (;;) {
      if (headEnd == std::string::npos) headEnd = in.find("\r\n\r\n");
      // A request is complete at the head, its 4-byte blank line and the announced body. The +2
      // keeps the last header's line break.
      if (headEnd != std::string::npos && in.size() >= headEnd + 4 + content_length(in.substr(0, headEnd + 2))) break;
      const int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) break;
      in.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      // Stored before answering, so a caller that has its reply also finds its request here.
      requests_.push_back(in);
    }
    for (const auto& piece : pieces_) {
      if (piece.pauseMsBefore) std::this_thread::sleep_for(std::chrono::milliseconds(piece.pauseMsBefore));
      // An empty piece serves as a pause alone.
      if (!piece.bytes.empty() && SSL_write(ssl, piece.bytes.data(), static_cast<int>(piece.bytes.size())) <= 0) break;
    }
  }
  // No close_notify: a cut-short answer must look like a dropped connection.
  SSL_free(ssl);
}

}  // namespace lumora::online::testing
