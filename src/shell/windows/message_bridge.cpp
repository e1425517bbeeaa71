/*
 * Carries the page's calls to the host and the answers back as JSON messages. The script from
 * page_script posts each call with the token and a fresh id, and keeps its promise until a message
 * with that id arrives. read sorts incoming text into a call to run, a refusal to send back, or
 * something to drop. encode builds the answer and parks long text in parked_, from which
 * take_parked removes it when the page fetches the path.
 */
#include "shell/windows/message_bridge.hpp"

#include <random>

#include "bridge/parse.hpp"

namespace lumora::shell {
namespace {

std::string error_text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// By default dump throws on text that is not valid UTF-8; replacing the bad bytes lets the answer
// reach the page, whose promise would otherwise stay pending.
std::string dump(const Json& message) { return message.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The parked reply's name is not guessable: the page's own fetch is the only
// one that knows it, and it is gone after that fetch.
std::string unguessable(std::uint64_t serial) {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key = std::to_string(serial) + "-";
  // Each round keeps four bits, so 32 rounds give 128; the serial in front keeps two keys distinct
  // even if these digits were equal.
  for (int i = 0; i < 32; ++i) key.push_back(kHex[rd() & 15]);
  return key;
}

}  // namespace

std::string MessageBridge::page_script() const {
  // Token and origin are pasted into JavaScript string literals as they are, so neither may hold a
  // quote, a backslash or a line break.
  return std::string(R"JS((() => {
  const token = ")JS") +
         transport_.token() + R"JS(";
  const origin = ")JS" +
         origin_ + R"JS(";
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const pending = new Map();
  let next = 0;
  webview.addEventListener("message", (event) => {
    const m = event.data;
    const call = m && pending.get(m.id);
    if (!call) return;
    pending.delete(m.id);
    if (!m.ok) { call.reject(m.error); return; }
    if (typeof m.fetch !== "string") { call.resolve(m.value); return; }
    fetch(origin + m.fetch, { cache: "no-store" })
      .then(async (response) => {
        const text = await response.text();
        if (response.ok) call.resolve(text); else call.reject(text);
      })
      .catch((error) => call.reject(String(error)));
  });
  const invoke = (command, args) => new Promise((resolve, reject) => {
    const id = ++next;
    pending.set(id, { resolve, reject });
    webview.postMessage({ token, id, command, args: args ?? {} });
  });
  Object.defineProperty(window, "__lumora_invoke", { value: invoke, writable: true, configurable: true });
})();)JS";
}

MessageBridge::Incoming MessageBridge::read(std::string& message_json) const {
  auto parsed = bridge::parse_json_in_place(message_json);
  if (!parsed || !parsed->is_object()) return Ignored{};
  Json& message = *parsed;
  auto id = message.find("id");
  auto command = message.find("command");
  // This comes before the token check, so a message without a usable id or command gets no refusal
  // either: the page could not match one to a promise.
  if (id == message.end() || !(id->is_number() || id->is_string()) || command == message.end() ||
      !command->is_string()) {
    return Ignored{};
  }
  auto token = message.find("token");
  const std::string given = token != message.end() && token->is_string() ? token->get<std::string>() : "";
  // A message has no request method, so POST is fixed here to use the same check as the scheme.
  if (!transport_.accepts("POST", given.c_str())) {
    return Refused{dump(Json{{"id", *id}, {"ok", false}, {"error", BridgeTransport::refusal().body}})};
  }
  Call call{std::move(*id), command->get<std::string>(), Json::object()};
  // Arguments of another type, such as an array, are dropped and the command gets an empty object.
  if (auto args = message.find("args"); args != message.end() && args->is_object()) call.args = std::move(*args);
  return call;
}

std::string MessageBridge::encode(const Json& id, bridge::Reply&& reply) {
  // Error text stays in the message whatever its length; only successful replies are parked.
  if (!reply.ok) return dump(Json{{"id", id}, {"ok", false}, {"error", error_text(reply.value)}});
  // A text exactly at the threshold still travels inside the message.
  if (reply.value.is_string() && reply.value.get_ref<const std::string&>().size() > BridgeTransport::kPushThreshold) {
    std::string key = unguessable(++next_parked_);
    const std::string path = std::string(kReplyPrefix) + key;
    // The path is built first, because the key is moved away here.
    parked_.emplace(std::move(key), std::move(reply.value.get_ref<std::string&>()));
    return dump(Json{{"id", id}, {"ok", true}, {"fetch", path}});
  }
  Json message{{"id", id}, {"ok", true}};
  message["value"] = std::move(reply.value);
  return dump(message);
}

std::optional<std::string> MessageBridge::take_parked(std::string_view path) {
  if (path.substr(0, kReplyPrefix.size()) != kReplyPrefix) return std::nullopt;
  auto it = parked_.find(path.substr(kReplyPrefix.size()));
  if (it == parked_.end()) return std::nullopt;
  // The text is moved out before erase destroys the entry; a second request for the same path
  // finds nothing.
  std::string body = std::move(it->second);
  parked_.erase(it);
  return body;
}

}  // namespace lumora::shell
