// The two time limits on vendor requests: reaching the service, and bytes
// stopping mid-exchange. A download that keeps moving is never cut.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "online/commands.hpp"
#include "online/http.hpp"
#include "raw_server.hpp"
#include "test_server.hpp"

namespace lumora::online {
namespace {

// A port where no connection completes: the listener's queue is full and
// nobody accepts, so the system drops further connection attempts unanswered,
// as a host that has gone away does.
class FullListener {
 public:
  FullListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    for (int i = 0; i < 4; ++i) {
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      (void)::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      clients_.push_back(c);
    }
  }
  ~FullListener() {
    for (int c : clients_) ::close(c);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> clients_;
};

TEST(TimeLimits, AServiceThatCannotBeReachedEndsInTheConnectError) {
  FullListener full;
  platform::Services s;
  s.settings.vendorBaseUrl = "https://127.0.0.1:" + std::to_string(full.port());
  s.settings.caFile = testing::test_ca_file().string();
  s.settings.vendorConnectLimit = std::chrono::milliseconds(400);
  auto r = send_otp(s, "KS-PH-1024");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The vendor service could not be reached within 400 milliseconds");
  EXPECT_EQ(connect_limit_text(std::chrono::seconds(15)), "The vendor service could not be reached within 15 seconds");
  EXPECT_EQ(stall_limit_text(std::chrono::seconds(60)),
            "The vendor service stopped answering: nothing arrived for 60 seconds");
}

// Ten pieces a quarter of a second apart take longer than the stall limit
// in all, and each gap is well inside it.
TEST(TimeLimits, ADownloadThatKeepsMovingIsNeverCut) {
  std::vector<testing::RawTlsServer::Piece> pieces;
  const std::string chunk(1000, 'x');
  pieces.push_back({"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(chunk.size() * 10 + 2) + "\r\n\r\n\"",
                    0});
  for (int i = 0; i < 10; ++i) pieces.push_back({chunk, 250});
  pieces.push_back({"\"", 0});
  testing::RawTlsServer server(pieces);
  auto s = server.services();
  s.settings.vendorStallLimit = std::chrono::milliseconds(1500);
  auto r = send_otp(s, "KS-PH-1024");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->is_string());
  EXPECT_EQ(r->get_ref<const std::string&>().size(), chunk.size() * 10);
}

}  // namespace
}  // namespace lumora::online
