#pragma once
// The page's way to the host where the web view hands the host messages
// (WebView2's postMessage) instead of requests on a private scheme. The
// per-run token, the command names and the reply forms are the same as over
// the scheme (bridge_transport.hpp); only the envelope differs:
//
//   page -> host   {"token": "...", "id": 7, "command": "print_sheet", "args": {...}}
//   host -> page   {"id": 7, "ok": true, "value": ...}
//                  {"id": 7, "ok": false, "error": "text"}
//                  {"id": 7, "ok": true, "fetch": "/__lumora/reply/KEY"}
//
// A text reply above BridgeTransport::kPushThreshold (a photo's data URL) is
// parked and fetched once by the page from the asset origin, rather than
// carried inside a message.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/dispatcher.hpp"
#include "shell/bridge_transport.hpp"
#include "support/json.hpp"

namespace lumora::shell {

class MessageBridge {
 public:
  static constexpr std::string_view kReplyPrefix = "/__lumora/reply/";

  // `origin` is where the page is served from, without a trailing slash.
  explicit MessageBridge(std::string origin) : origin_(std::move(origin)) {}
  MessageBridge(std::string origin, std::string token) : origin_(std::move(origin)), transport_(std::move(token)) {}

  const std::string& token() const { return transport_.token(); }

  // Injected into the page at document start: defines window.__lumora_invoke.
  std::string page_script() const;

  struct Call {
    Json id;
    std::string command;
    Json args;
  };
  // A call refused for its token: answer it with `message`, run nothing.
  struct Refused {
    std::string message;
  };
  // Not a call at all (not an object, no id or command): nothing to answer.
  struct Ignored {};
  using Incoming = std::variant<Call, Refused, Ignored>;

  // Reads one message as the web view hands it over (JSON text). The text is
  // parsed in place.
  Incoming read(std::string& message_json) const;

  // The message answering call `id`. A large text reply is parked for one
  // fetch. Only on the window's thread.
  std::string encode(const Json& id, bridge::Reply&& reply);

  // A parked reply, handed out once: the body for a request path under
  // kReplyPrefix, or nothing when no such reply waits.
  std::optional<std::string> take_parked(std::string_view path);
  std::size_t parked_count() const { return parked_.size(); }

 private:
  std::string origin_;
  BridgeTransport transport_;
  std::map<std::string, std::string, std::less<>> parked_;
  std::uint64_t next_parked_ = 0;
};

}  // namespace lumora::shell
