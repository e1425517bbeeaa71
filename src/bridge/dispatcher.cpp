#include "bridge/dispatcher.hpp"

#include <algorithm>
#include <exception>

namespace lumora::bridge {
namespace {

Reply run_safely(const platform::Services& services, const Command& command, Json args) {
  // Nothing may escape a handler: a stray exception (say, out of memory on a
  // huge photo) becomes the call's error text instead of ending the host.
  try {
    auto r = command.run(services, args);
    if (r) return Reply{true, std::move(r).value()};
    return Reply{false, Json(r.error())};
  } catch (const std::bad_alloc&) {
    return Reply{false, Json("Not enough memory to run " + std::string(command.name))};
  } catch (const std::exception& e) {
    return Reply{false, Json(std::string(command.name) + " failed: " + e.what())};
  }
}

// Photos decode on every core; one thread more lets a search through while
// all of them are busy with thumbnails.
unsigned reading_threads() { return std::clamp(std::thread::hardware_concurrency(), 2u, 4u) + 1; }

}  // namespace

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

Reply run_command(const platform::Services& services, std::string_view name, Json args) {
  const Command* command = find_command(name);
  if (!command) return Reply{false, Json(not_found_text(name))};
  return run_safely(services, *command, std::move(args));
}

Dispatcher::Dispatcher(platform::Services services)
    : services_(std::make_shared<const platform::Services>(std::move(services))), serial_([this] { serial_loop(); }) {
  for (unsigned i = 0, n = reading_threads(); i < n; ++i) readers_.emplace_back([this] { reading_loop(); });
}

Dispatcher::~Dispatcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  reading_wake_.notify_all();
  serial_.join();
  for (auto& t : readers_) t.join();
}

bool Dispatcher::dispatch(std::string_view name, Json args, ReplyFn reply) {
  const Command* command = find_command(name);
  if (!command) return false;
  switch (command->runs) {
    case Runs::Serial: {
      {
        std::lock_guard lock(mutex_);
        queue_.push_back(Job{command, std::move(args), std::move(reply)});
      }
      wake_.notify_one();
      return true;
    }
    case Runs::Reading: {
      {
        std::lock_guard lock(mutex_);
        reading_queue_.push_back(Job{command, std::move(args), std::move(reply)});
      }
      reading_wake_.notify_one();
      return true;
    }
    case Runs::Concurrent: {
      // Vendor calls wait on the network without limit; each gets its own
      // thread holding its own reference to the services, so none can
      // outlive them.
      std::thread([services = services_, command, args = std::move(args), reply = std::move(reply)]() mutable {
        reply(run_safely(*services, *command, std::move(args)));
      }).detach();
      return true;
    }
  }
  return false;
}

void Dispatcher::serial_loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything queued has run
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job.reply(run_safely(*services_, *job.command, std::move(job.args)));
  }
}

void Dispatcher::reading_loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      reading_wake_.wait(lock, [this] { return stopping_ || !reading_queue_.empty(); });
      if (reading_queue_.empty()) return;  // stopping, and everything queued has run
      job = std::move(reading_queue_.front());
      reading_queue_.pop_front();
    }
    job.reply(run_safely(*services_, *job.command, std::move(job.args)));
  }
}

}  // namespace lumora::bridge
