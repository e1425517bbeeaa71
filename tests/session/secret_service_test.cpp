// Runs against a real Secret Service; CTest starts it through with-keyring.sh.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "session/commands.hpp"

namespace lumora::session {
namespace {

platform::Services real_services() {
  platform::Services s;
  s.secret_store = [] { return platform::make_secret_store(); };
  return s;
}

// Writes the entry the way another program would, with secret-tool.
void replace_from_outside(const char* printf_format) {
  const std::string command = std::string("printf '") + printf_format +
                              "' | secret-tool store --label=outside service lumora-desktop account auth-token";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(SecretService, RoundTripReplaceAndClear) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") || std::getenv("LUMORA_EXPECT_NO_SECRET_SERVICE")) {
    GTEST_SKIP() << "run through with-keyring.sh";
  }
  // The first commands run while the store is still being prepared, as at
  // start-up; the preparation is dropped (waited for) at the end.
  const auto preparing = platform::prepare_secret_store();
  ASSERT_NE(preparing, nullptr);
  const auto s = real_services();
  ASSERT_TRUE(clear_auth_token(s));
  auto none = get_auth_token(s);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, Json(nullptr));

  const std::string hostile = "q\"uo\\te\n\x01 \xC3\xA9\xF0\x9F\x90\xBB";
  auto stored = store_auth_token(s, hostile, -1);
  ASSERT_TRUE(stored) << stored.error();
  ASSERT_TRUE(store_auth_token(s, hostile + "2", 1700000000000));
  auto back = get_auth_token(s);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->dump(), saved_text(hostile + "2", 1700000000000));

  EXPECT_FALSE(store_auth_token(s, std::string(1257, 'x'), 1));
  EXPECT_EQ((*get_auth_token(s))["token"], hostile + "2");

  // A damaged entry written by another program fails until it is cleared.
  const std::pair<const char*, const char*> damaged_entries[] = {
      {"not json", "parse error at line 1, column 2"},
      {"\\377\\376", "The stored data cannot be decoded"},
  };
  for (const auto& [damaged, reason] : damaged_entries) {
    replace_from_outside(damaged);
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto r = get_auth_token(s);
      ASSERT_FALSE(r) << damaged;
      EXPECT_NE(r.error().find(reason), std::string::npos) << r.error();
    }
    ASSERT_TRUE(clear_auth_token(s));
    EXPECT_EQ(*get_auth_token(s), Json(nullptr));
  }
}

TEST(SecretService, UnreachableServiceIsAClearErrorNotAHang) {
  // CTest runs this case on its own with a session bus address that leads
  // nowhere; every command must answer with the store's reason.
  if (!std::getenv("LUMORA_EXPECT_NO_SECRET_SERVICE")) GTEST_SKIP() << "needs an unreachable session bus";
  const auto s = real_services();
  const auto start = std::chrono::steady_clock::now();
  platform::prepare_secret_store().reset();
  for (const auto& r : {get_auth_token(s), store_auth_token(s, "t", 1), clear_auth_token(s)}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("The credential store (Secret Service) failed: ", 0), 0u) << r.error();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(SecretService, PreparingTheStoreGivesUpWhenDroppedOnASilentBus) {
  // A session bus that takes the connection and never answers: the window
  // closing must not wait for it. CTest runs this case on its own.
  if (!std::getenv("LUMORA_SILENT_BUS_TEST")) GTEST_SKIP() << "sets its own session bus";
  char dir[] = "/tmp/lumora-silent-bus.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/bus";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1), 0);

  const auto start = std::chrono::steady_clock::now();
  {
    const auto preparing = platform::prepare_secret_store();
    // Long enough for the connection to be waiting on the silent bus.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // The store's own limit for a call is 10 s, and nothing else ends the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  close(listener);
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace lumora::session
