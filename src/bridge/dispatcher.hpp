#pragma once
// Runs the page's commands (bridge/commands.cpp) the way each is declared:
// on the one command thread in call order, on the pool of reading threads,
// or as a task of its own.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/commands.hpp"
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
    const Command* command;
    Json args;
    ReplyFn reply;
  };
  void serial_loop();
  void reading_loop();

  std::shared_ptr<const platform::Services> services_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable reading_wake_;
  std::deque<Job> queue_;
  std::deque<Job> reading_queue_;
  bool stopping_ = false;
  std::thread serial_;
  std::vector<std::thread> readers_;
};

}  // namespace lumora::bridge
