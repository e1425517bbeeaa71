/*
 * Guards the page's calls and chooses how each reply travels. The token made at construction is
 * written into the injected script, which sends it back with every command for accepts() to
 * compare. encode() then marks a successful reply as JSON, text or pushed, and the script reads
 * that mark to decide whether to parse the body, return it or wait for the text parked under the
 * id it names.
 */
#include "shell/bridge_transport.hpp"

#include <algorithm>
#include <random>

#include "bridge/parse.hpp"
#include "shell/assets.hpp"
#include "support/big_buffer.hpp"

namespace lumora::shell {
namespace {

// Each digit uses 4 random bits, 128 in all. Hex digits need no escaping, which lets page_script()
// paste the token straight into a string literal.
std::string random_token() {
  std::random_device rd;
  std::string out;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) out.push_back(kHex[rd() & 15]);
  return out;
}

// Compares without stopping at the first difference, so the time taken says
// nothing about how much of a guessed token was right.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool plain_ascii(const std::string& text) {
  return std::ranges::all_of(text, [](unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && c < 0x7f; });
}

// Text without quotes, backslashes, control or non-ASCII characters is copied as it stands, which
// spares large data URLs the serialiser. Other text is escaped, with invalid UTF-8 replaced where
// dump() would throw by default.
void append_json_string(std::string& out, const std::string& text) {
  if (plain_ascii(text)) {
    out += '"';
    out += text;
    out += '"';
  } else {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

// The reply travels as a string literal inside one script: the engine sends
// the source in one piece and its parser reads a plain literal quickly.
// JSON's string form is a valid script literal.
std::string push_script(const std::string& id, std::string&& text) {
  std::string script;
  // The 64 spare bytes cover the wrapper: 28 fixed characters and an id of at most 20 digits make
  // 48. Escapes may still make the string grow.
  resize_fresh(script, text.size() + 64);
  script.clear();
  script += "window.__lumora_take(\"";
  script += id;
  script += "\",";
  append_json_string(script, text);
  script += ");";
  text = std::string();
  return script;
}

Response text_response(int status, std::string&& body, const char* kind) {
  Response r{status, "text/plain; charset=utf-8", std::move(body), {}};
  if (kind) r.headers.emplace_back(BridgeTransport::kKindHeader, kind);
  return r;
}

}  // namespace

BridgeTransport::BridgeTransport() : token_(random_token()) {}

// `take` and `collect` meet by id: whichever comes first leaves the data in `parked` or its
// resolver in `waiting`, and the other removes it. A failed call rejects with the plain error
// text, not an Error object.
std::string BridgeTransport::page_script() const {
  return std::string(R"JS((() => {
  const token = ")JS") +
         token_ + R"JS(";
  const parked = new Map();
  const waiting = new Map();
  const take = (id, data) => {
    const resolve = waiting.get(id);
    if (resolve) { waiting.delete(id); resolve(data); } else { parked.set(id, data); }
  };
  const collect = (id) => {
    if (parked.has(id)) { const data = parked.get(id); parked.delete(id); return data; }
    return new Promise((resolve) => waiting.set(id, resolve));
  };
  const invoke = async (command, args) => {
    const response = await fetch("lumora://app/__lumora/invoke/" + encodeURIComponent(command), {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Lumora-Bridge": token },
      body: JSON.stringify(args ?? {}),
    });
    const text = await response.text();
    const kind = response.headers.get("X-Lumora-Kind");
    if (!response.ok) throw text;
    if (kind === "pushed") return collect(text);
    return kind === "text" ? text : JSON.parse(text);
  };
  Object.defineProperty(window, "__lumora_invoke", { value: invoke, writable: true, configurable: true });
  Object.defineProperty(window, "__lumora_take", { value: take });
})();)JS";
}

std::optional<std::string> BridgeTransport::command_of(std::string_view path) {
  if (path.substr(0, kInvokePrefix.size()) != kInvokePrefix) return std::nullopt;
  // Decoded after the prefix is cut off, undoing the page's encodeURIComponent.
  return percent_decode(path.substr(kInvokePrefix.size()));
}

bool BridgeTransport::accepts(const char* method, const char* token) const {
  return method && std::string_view(method) == "POST" && token && same_secret(token, token_);
}

Json BridgeTransport::arguments(std::string& body) {
  return bridge::parse_json_in_place(body).value_or(Json::object());
}

BridgeTransport::Encoded BridgeTransport::encode(bridge::Reply&& reply, bool can_push) {
  if (!reply.ok) {
    std::string text = reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
    return {text_response(500, std::move(text), nullptr), {}};
  }
  if (reply.value.is_string()) {
    auto& text = reply.value.get_ref<std::string&>();
    // Exactly 262144 bytes still travel in the response; one more is pushed. Ids count up from 1
    // and do not repeat while the shell runs, so parked replies cannot mix.
    if (can_push && text.size() > kPushThreshold) {
      std::string id = std::to_string(++next_push_);
      std::string script = push_script(id, std::move(text));
      return {text_response(200, std::move(id), "pushed"), std::move(script)};
    }
    return {text_response(200, std::move(text), "text"), {}};
  }
  Response r{200, "application/json", reply.value.dump(-1, ' ', false, Json::error_handler_t::replace), {}};
  r.headers.emplace_back(kKindHeader, "json");
  return {std::move(r), {}};
}

}  // namespace lumora::shell
