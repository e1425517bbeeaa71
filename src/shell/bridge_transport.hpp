#pragma once
// The page's one way to the host, without the window: who may call, what a
// request asks for, and how a reply goes back. app.cpp hands it what the web
// engine delivers and sends what it returns.
//
// A fetch to our own scheme answers small replies quickly, but the engine
// pulls a scheme response through in small chunks, which makes a 27 MB photo
// take seconds. Large text replies are therefore pushed into the page as one
// script literal instead, and the fetch only names the parked reply; the page
// waits for both, in either order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.hpp"
#include "shell/response.hpp"
#include "support/json.hpp"

namespace lumora::shell {

class BridgeTransport {
 public:
  static constexpr std::string_view kInvokePrefix = "/__lumora/invoke/";
  static constexpr const char* kTokenHeader = "X-Lumora-Bridge";
  static constexpr const char* kKindHeader = "X-Lumora-Kind";
  // Text replies above this size are pushed as a script literal.
  static constexpr std::size_t kPushThreshold = std::size_t{256} * 1024;

  // A fresh random token: only the page this shell injected it into can call.
  BridgeTransport();
  explicit BridgeTransport(std::string token) : token_(std::move(token)) {}

  const std::string& token() const { return token_; }

  // Injected into the page at document start: defines window.__lumora_invoke.
  std::string page_script() const;

  // The command an invoke path names ("/__lumora/invoke/print%5Fsheet" ->
  // "print_sheet"); nullopt for every other path.
  static std::optional<std::string> command_of(std::string_view path);

  // Only a POST carrying this shell's token may run a command. Either may be
  // null (the engine gives no method, the request has no such header).
  bool accepts(const char* method, const char* token) const;
  static Response refusal() { return Response{403, "text/plain", "Not allowed", {}}; }

  // The arguments in a request body; a body that is not valid JSON reads as
  // no arguments, so each command reports what it misses. Parsed in place.
  static Json arguments(std::string& body);

  struct Encoded {
    Response response;
    // Non-empty for a large text reply: run it in the page, then send the
    // response (which only names the pushed reply).
    std::string push_script;
  };
  // `can_push` is false when there is no page to push into.
  Encoded encode(bridge::Reply&& reply, bool can_push);

 private:
  std::string token_;
  std::uint64_t next_push_ = 0;  // only touched on the window's thread
};

}  // namespace lumora::shell
