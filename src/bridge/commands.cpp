// The one list of the page's commands. A new command is one entry here (and
// one entry in the page's command map, checked against `commands_json`).
#include "bridge/commands.hpp"

#include <algorithm>
#include <utility>

#include "online/commands.hpp"
#include "photos/commands.hpp"
#include "printing/commands.hpp"
#include "printing/status.hpp"
#include "session/commands.hpp"

namespace lumora::bridge {
namespace {

// Keys are matched to handler parameters by position alone. The compiler catches a wrong count or
// type, but two neighbours of the same type, such as `paperWidthIn` and `paperLengthIn`, can be
// swapped without any complaint. Names and keys are stored as views, so they must be literals or
// other text that outlives the table.
std::vector<Command> build_table() {
  using platform::Services;
  std::vector<Command> table;
  table.push_back(command("search_images", Runs::Reading, args(text("folder"), text("query")), photos::search_images));
  table.push_back(command("read_image_as_data_url", Runs::Reading, args(text("path")), photos::read_image_as_data_url));
  table.push_back(command("read_image_thumbnail", Runs::Reading, args(text("path"), count("maxSide")),
                          photos::read_image_thumbnail));
  // The handler is a lambda because `print_sheet` takes one request, which has to be put together
  // from the separate arguments after a check that spans two of them.
  table.push_back(command(
      "print_sheet", Runs::Serial,
      args(optional_text("dataUrl"), optional_text("path"), number("paperWidthIn"), number("paperLengthIn"),
           optional_number("photoWidthCm"), optional_number("photoLengthCm"), count("copies"), number("marginCm"),
           number("borderIn"), text("printer"), text("colorMode"), optional_rect("crop"),
           optional_boolean("cutGuides")),
      [](const Services& s, std::optional<std::string> dataUrl, std::optional<std::string> path, double paperWidthIn,
         double paperLengthIn, std::optional<double> photoWidthCm, std::optional<double> photoLengthCm,
         std::uint32_t copies, double marginCm, double borderIn, std::string printer, std::string colorMode,
         std::optional<PixelRect> crop, bool cutGuides) -> Result<Json> {
        // The photo itself, or its file (read only now, at full quality).
        if (!dataUrl && !path) return fail("print_sheet needs the photo: a dataUrl or a path");
        // What counts is presence, not content: a null `dataUrl` is the same as none, but an empty
        // string next to a path is refused here.
        if (dataUrl && path) return fail("print_sheet takes a dataUrl or a path, not both");
        // Filled by position, so the order must follow the fields of `SheetRequest`. Whichever of
        // `dataUrl` and `path` was not given becomes an empty string.
        printing::SheetRequest request{std::move(dataUrl).value_or(""),
                                       paperWidthIn,
                                       paperLengthIn,
                                       photoWidthCm,
                                       photoLengthCm,
                                       copies,
                                       marginCm,
                                       borderIn,
                                       std::move(printer),
                                       std::move(colorMode),
                                       std::move(path).value_or(""),
                                       std::nullopt,
                                       cutGuides};
        // The bridge's rectangle and the printing code's crop are separate types, so the members
        // are copied across one by one; without a crop argument the request keeps none.
        if (crop) request.crop = printing::Crop{crop->x, crop->y, crop->width, crop->height};
        return printing::print_sheet(s, request);
      }));
  table.push_back(command("print_qr", Runs::Serial, args(text("dataUrl"), text("printer")), printing::print_qr));
  // The expiry is read as an `integer`, not a `count`, so values above 4294967295 pass the
  // decoding, and so do negative ones.
  table.push_back(
      command("store_auth_token", Runs::Serial, args(text("token"), integer("expiryMs")), session::store_auth_token));
  table.push_back(command("get_auth_token", Runs::Serial, args(), session::get_auth_token));
  table.push_back(command("clear_auth_token", Runs::Serial, args(), session::clear_auth_token));
  table.push_back(command("list_printers", Runs::Serial, args(), printing::list_printers));
  // Asked once a second while a job is followed: never queued behind a print
  // or the credential store's prompt.
  table.push_back(
      command("print_job_status", Runs::Reading, args(text("printer"), integer("jobId")), printing::print_job_status));
  table.push_back(
      command("printer_capabilities", Runs::Reading, args(text("printer")), printing::printer_capabilities));
  table.push_back(command("send_otp", Runs::Concurrent, args(text("vendorId")), online::send_otp));
  table.push_back(command("verify_otp", Runs::Concurrent, args(text("vendorId"), text("requestId"), text("otp")),
                          online::verify_otp));
  table.push_back(command("list_orders", Runs::Concurrent, args(text("token")), online::list_orders));
  table.push_back(command("list_documents", Runs::Concurrent, args(text("token"), text("orderId"), text("printCode")),
                          online::list_documents));
  table.push_back(command("mark_consumed", Runs::Concurrent,
                          args(text("token"), text("orderId"), text("documentId"), text("printCode")),
                          online::mark_consumed));
  // Seven texts in a row have the same type, so the key list, the lambda's parameters and the
  // braces below must be kept in the same order by hand; a swap would compile and send one value
  // in place of another.
  table.push_back(command(
      "print_document", Runs::Concurrent,
      args(text("token"), text("orderId"), text("documentId"), text("documentType"), text("printCode"), text("printer"),
           text("colorMode"), number("paperWidthIn"), number("paperLengthIn")),
      [](const Services& s, std::string token, std::string orderId, std::string documentId, std::string documentType,
         std::string printCode, std::string printer, std::string colorMode, double paperWidthIn, double paperLengthIn) {
        return online::print_document(
            s, {std::move(token), std::move(orderId), std::move(documentId), std::move(documentType),
                std::move(printCode), std::move(printer), std::move(colorMode), paperWidthIn, paperLengthIn});
      }));
  table.push_back(command("fetch_qr_code", Runs::Concurrent, args(text("token")), online::fetch_qr_code));
  return table;
}

}  // namespace

// The table is built on the first call, and the language makes that safe when several threads call
// at once. It is const from then on, so references and pointers into it stay valid until the
// program's static objects are destroyed.
const std::vector<Command>& command_table() {
  static const std::vector<Command> table = build_table();
  return table;
}

// The name must match exactly, including case. An unknown name gives null, which the caller has to
// check; if a name were listed twice, the first entry would win. The pointer belongs to the table
// and must not be freed.
const Command* find_command(std::string_view name) {
  const auto& table = command_table();
  const auto it = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
  return it == table.end() ? nullptr : &*it;
}

std::string_view type_name(ArgType type) {
  // There is no default case, so a compiler that checks switches over enums can point out a kind
  // added without a name. The return after the switch is reached only by a value outside the
  // listed kinds.
  switch (type) {
    case ArgType::Text: return "text";
    case ArgType::OptionalText: return "optionalText";
    case ArgType::Number: return "number";
    case ArgType::OptionalNumber: return "optionalNumber";
    case ArgType::Count: return "count";
    case ArgType::Integer: return "integer";
    case ArgType::OptionalBoolean: return "optionalBoolean";
    case ArgType::OptionalRect: return "optionalRect";
  }
  return "unknown";
}

Json commands_json() {
  Json commands = Json::array();
  for (const auto& c : command_table()) {
    // Starts as an explicit array because a fresh `Json` is null: a command without arguments must
    // give `[]`, not `null`.
    Json list = Json::array();
    // Braces holding pairs that each begin with a text make a JSON object, not an array of arrays.
    for (const auto& a : c.args) list.push_back(Json{{"key", a.key}, {"type", type_name(a.type)}});
    commands.push_back(Json{{"name", c.name}, {"args", std::move(list)}});
  }
  return Json{{"commands", std::move(commands)}};
}

// Writes the same content as `commands_json` by hand, with one command per line and the name ahead
// of its arguments, for instance `{"name": "list_printers", "args": []}`. A change to the shape of
// one has to be made in the other too.
std::string commands_json_text() {
  // Going through `Json` adds the quotation marks and escapes whatever the text needs, so the
  // pieces can be joined as they are.
  const auto quoted = [](std::string_view text) { return Json(text).dump(); };
  std::string out = "{\"commands\": [\n";
  const auto& table = command_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    out += "  {\"name\": " + quoted(table[i].name) + ", \"args\": [";
    for (std::size_t j = 0; j < table[i].args.size(); ++j) {
      if (j) out += ", ";
      out +=
          "{\"key\": " + quoted(table[i].args[j].key) + ", \"type\": " + quoted(type_name(table[i].args[j].type)) + "}";
    }
    // JSON allows no comma after the last element, so the final command closes without one.
    out += i + 1 < table.size() ? "]},\n" : "]}\n";
  }
  out += "]}\n";
  return out;
}

std::string describe_commands() {
  std::string out;
  for (const auto& c : command_table()) {
    std::string line = "  " + std::string(c.name);
    // Pads the name with spaces so that the arguments line up at column 26, indent included: "
    // search_images" is 15 characters and gets 11 spaces. A line already 26 characters or longer
    // still gets one space, which keeps the name apart from its first argument.
    line.resize(std::max<std::size_t>(line.size() + 1, 26), ' ');
    for (std::size_t i = 0; i < c.args.size(); ++i) {
      if (i) line += ", ";
      line += std::string(c.args[i].key) + ": " + std::string(type_name(c.args[i].type));
    }
    if (c.args.empty()) line += "(no arguments)";
    out += line + "\n";
  }
  return out;
}

}  // namespace lumora::bridge
