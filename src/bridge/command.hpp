#pragma once
// How a page command is declared: its name, how it runs, its arguments in
// decoding order and its handler, in one place (bridge/commands.cpp). The
// argument list drives the decoding and its error texts, `lumora-invoke
// --help`, and the JSON the page's typed command map is checked against.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/args.hpp"
#include "platform/services.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace lumora::bridge {

// The JSON kinds an argument can have; their names are the ones the page's
// map uses ("text", "optionalText", "number", "optionalNumber", "count",
// "integer", "optionalBoolean", "optionalRect").
enum class ArgType { Text, OptionalText, Number, OptionalNumber, Count, Integer, OptionalBoolean, OptionalRect };

std::string_view type_name(ArgType type);

// Only the optional kinds may be absent (or null); every other key is
// required. An absent optional boolean is false.
constexpr bool is_optional(ArgType type) {
  return type == ArgType::OptionalText || type == ArgType::OptionalNumber || type == ArgType::OptionalBoolean ||
         type == ArgType::OptionalRect;
}

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

// Where a call runs. Each mode is one case in Dispatcher::dispatch.
enum class Runs {
  // On the one command thread, one at a time in call order: files, printers
  // and the credential store, so a long folder walk never freezes the window
  // and two prints never interleave.
  Serial,
  // On a small pool of reading threads: searches, photos and thumbnails, so
  // a grid's tiles are made side by side and none waits behind a print or
  // the credential store's prompt.
  Reading,
  // A task of its own, concurrently with everything else: vendor calls wait
  // on the network.
  Concurrent,
};

struct Command {
  std::string_view name;
  Runs runs;
  std::vector<ArgSpec> args;
  // Decodes the arguments in the order of `args` (the first failing one is
  // the error) and calls the handler with the decoded values.
  std::function<Result<Json>(const platform::Services&, Json& args)> run;
};

// The argument declarations: `text("folder")`, `count("copies")`, ...
template <ArgType T>
struct Arg {
  std::string_view key;
};
constexpr Arg<ArgType::Text> text(std::string_view key) { return {key}; }
constexpr Arg<ArgType::OptionalText> optional_text(std::string_view key) { return {key}; }
constexpr Arg<ArgType::Number> number(std::string_view key) { return {key}; }
constexpr Arg<ArgType::OptionalNumber> optional_number(std::string_view key) { return {key}; }
constexpr Arg<ArgType::Count> count(std::string_view key) { return {key}; }
constexpr Arg<ArgType::Integer> integer(std::string_view key) { return {key}; }
constexpr Arg<ArgType::OptionalBoolean> optional_boolean(std::string_view key) { return {key}; }
constexpr Arg<ArgType::OptionalRect> optional_rect(std::string_view key) { return {key}; }

// What the handler receives for each type.
template <ArgType T>
auto decode(const ArgReader& reader, std::string_view key) {
  if constexpr (T == ArgType::Text) return reader.text(key);
  if constexpr (T == ArgType::OptionalText) return reader.optional_text(key);
  if constexpr (T == ArgType::Number) return reader.number(key);
  if constexpr (T == ArgType::OptionalNumber) return reader.optional_number(key);
  if constexpr (T == ArgType::Count) return reader.count(key);
  if constexpr (T == ArgType::Integer) return reader.integer(key);
  if constexpr (T == ArgType::OptionalBoolean) return reader.optional_boolean(key);
  if constexpr (T == ArgType::OptionalRect) return reader.optional_rect(key);
}
template <ArgType T>
using ValueOf = std::remove_cvref_t<decltype(*decode<T>(std::declval<const ArgReader&>(), {}))>;

template <ArgType... Ts>
struct ArgList {
  std::array<std::string_view, sizeof...(Ts)> keys;
};
template <ArgType... Ts>
constexpr ArgList<Ts...> args(Arg<Ts>... list) {
  return {{list.key...}};
}

namespace detail {

template <ArgType... Ts, typename Handler, std::size_t... I>
Command make_command(std::string_view name, Runs runs, ArgList<Ts...> list, Handler handler,
                     std::index_sequence<I...> /*unused*/) {
  auto run = [name, keys = list.keys, handler](const platform::Services& services, Json& json) -> Result<Json> {
    (void)keys;  // a command without arguments reads none
    [[maybe_unused]] const ArgReader reader(name, json);
    std::tuple<std::optional<ValueOf<Ts>>...> values;
    std::optional<Error> error;
    // Left to right, stopping at the first argument that does not decode.
    const bool decoded = ([&] {
      auto value = decode<Ts>(reader, keys[I]);
      if (!value) {
        error = Error{value.error()};
        return false;
      }
      std::get<I>(values).emplace(std::move(value).value());
      return true;
    }() && ...);
    if (!decoded) return std::move(*error);
    // A handler that needs no platform service does not take them.
    if constexpr (std::is_invocable_v<const Handler&, const platform::Services&, ValueOf<Ts>...>) {
      return handler(services, std::move(*std::get<I>(values))...);
    } else {
      (void)services;
      return handler(std::move(*std::get<I>(values))...);
    }
  };
  return Command{name, runs, {ArgSpec{list.keys[I], Ts}...}, std::move(run)};
}

}  // namespace detail

// One command: `command("search_images", Runs::Serial, args(text("folder"),
// text("query")), photos::search_images)`. The handler takes the decoded
// values in the same order, optionally after the platform services; a
// mismatch of count or types does not compile.
template <ArgType... Ts, typename Handler>
Command command(std::string_view name, Runs runs, ArgList<Ts...> list, Handler handler) {
  return detail::make_command(name, runs, list, std::move(handler), std::index_sequence_for<Arg<Ts>...>{});
}

}  // namespace lumora::bridge
