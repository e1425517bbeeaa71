#pragma once
// The one table of the page's commands. Local commands (files, printers, the
// credential store) run one at a time, in call order, on a dedicated command
// thread so that a long folder walk or a print never freezes the window.
// Vendor commands run concurrently, one worker thread per call.
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/services.hpp"
#include "support/json.hpp"

namespace lumora::bridge {

struct Reply {
  bool ok = false;
  Json value;  // the result, or the error text as a JSON string
};

// Called exactly once per handled call, on the thread that finished it;
// the shell moves it onto the window's thread.
using ReplyFn = std::function<void(Reply)>;

enum class Runs { Serial, Concurrent };

struct CommandInfo {
  std::string_view name;
  Runs runs;
};

// The fifteen commands in table order.
const std::array<CommandInfo, 15>& command_table();

// Runs one command to completion on the calling thread.
Reply run_command(const platform::Services& services, std::string_view name, Json args);

// "Command <name> not found", for names that are not in the table.
std::string not_found_text(std::string_view name);

class Dispatcher {
 public:
  explicit Dispatcher(platform::Services services);
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // False when `name` is not one of the commands; `reply` is then not called.
  bool dispatch(std::string_view name, Json args, ReplyFn reply);

 private:
  struct Job {
    std::string name;
    Json args;
    ReplyFn reply;
  };
  void serial_loop();

  std::shared_ptr<const platform::Services> services_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread serial_;
};

}  // namespace lumora::bridge
