#pragma once
// A TLS listener on 127.0.0.1 that keeps each request's bytes exactly as they
// arrived (header order, blanks, empty values) and answers with fixed bytes,
// optionally in pieces with pauses or cut short: what a real HTTP server
// library would tidy up or refuse to send.
#include <openssl/ssl.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/services.hpp"

namespace lumora::online::testing {

class RawTlsServer {
 public:
  struct Piece {
    std::string bytes;
    int pauseMsBefore = 0;
  };

  // Every connection gets `pieces` in order, then the connection is closed.
  explicit RawTlsServer(std::vector<Piece> pieces);
  ~RawTlsServer();
  RawTlsServer(const RawTlsServer&) = delete;
  RawTlsServer& operator=(const RawTlsServer&) = delete;

  platform::Services services() const;
  std::vector<std::string> requests() const;

 private:
  void serve();
  void handle(int fd);

  std::vector<Piece> pieces_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace lumora::online::testing
