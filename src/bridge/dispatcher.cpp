#include "bridge/dispatcher.hpp"

#include <exception>

#include "bridge/args.hpp"
#include "photos/commands.hpp"
#include "printing/commands.hpp"
#include "session/commands.hpp"
#include "online/commands.hpp"

namespace lumora::bridge {
namespace {

constexpr std::array<CommandInfo, 15> kCommands{{
    {"search_images", Runs::Serial},
    {"read_image_as_data_url", Runs::Serial},
    {"print_sheet", Runs::Serial},
    {"print_qr", Runs::Serial},
    {"store_auth_token", Runs::Serial},
    {"get_auth_token", Runs::Serial},
    {"clear_auth_token", Runs::Serial},
    {"list_printers", Runs::Serial},
    {"send_otp", Runs::Concurrent},
    {"verify_otp", Runs::Concurrent},
    {"list_orders", Runs::Concurrent},
    {"list_documents", Runs::Concurrent},
    {"mark_consumed", Runs::Concurrent},
    {"print_document", Runs::Concurrent},
    {"fetch_qr_code", Runs::Concurrent},
}};

const CommandInfo* lookup(std::string_view name) {
  for (const auto& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Unpacks decoded arguments; the first failing one (in table order) wins.
#define LUMORA_ARG(var, expr)        \
  auto var##_r = (expr);             \
  if (!var##_r) return Error{var##_r.error()}; \
  auto var = std::move(var##_r).value()

Result<Json> call(const platform::Services& s, std::string_view name, Json& args) {
  const ArgReader a(name, args);
  if (name == "search_images") {
    LUMORA_ARG(folder, a.text("folder"));
    LUMORA_ARG(query, a.text("query"));
    return photos::search_images(folder, query);
  }
  if (name == "read_image_as_data_url") {
    LUMORA_ARG(path, a.text("path"));
    return photos::read_image_as_data_url(path);
  }
  if (name == "print_sheet") {
    printing::SheetRequest r;
    LUMORA_ARG(dataUrl, a.text("dataUrl"));
    LUMORA_ARG(pw, a.number("paperWidthIn"));
    LUMORA_ARG(pl, a.number("paperLengthIn"));
    LUMORA_ARG(fw, a.optional_number("photoWidthCm"));
    LUMORA_ARG(fl, a.optional_number("photoLengthCm"));
    LUMORA_ARG(copies, a.count("copies"));
    LUMORA_ARG(margin, a.number("marginCm"));
    LUMORA_ARG(border, a.number("borderIn"));
    LUMORA_ARG(printer, a.text("printer"));
    LUMORA_ARG(colorMode, a.text("colorMode"));
    r.dataUrl = std::move(dataUrl);
    r.paperWidthIn = pw;
    r.paperLengthIn = pl;
    r.photoWidthCm = fw;
    r.photoLengthCm = fl;
    r.copies = copies;
    r.marginCm = margin;
    r.borderIn = border;
    r.printer = std::move(printer);
    r.colorMode = std::move(colorMode);
    return printing::print_sheet(s, r);
  }
  if (name == "print_qr") {
    LUMORA_ARG(dataUrl, a.text("dataUrl"));
    LUMORA_ARG(printer, a.text("printer"));
    return printing::print_qr(s, dataUrl, printer);
  }
  if (name == "store_auth_token") {
    LUMORA_ARG(token, a.text("token"));
    LUMORA_ARG(expiry, a.integer("expiryMs"));
    return session::store_auth_token(s, token, expiry);
  }
  if (name == "get_auth_token") return session::get_auth_token(s);
  if (name == "clear_auth_token") return session::clear_auth_token(s);
  if (name == "list_printers") return printing::list_printers(s);
  if (name == "send_otp") {
    LUMORA_ARG(vendorId, a.text("vendorId"));
    return online::send_otp(s, vendorId);
  }
  if (name == "verify_otp") {
    LUMORA_ARG(vendorId, a.text("vendorId"));
    LUMORA_ARG(requestId, a.text("requestId"));
    LUMORA_ARG(otp, a.text("otp"));
    return online::verify_otp(s, vendorId, requestId, otp);
  }
  if (name == "list_orders") {
    LUMORA_ARG(token, a.text("token"));
    return online::list_orders(s, token);
  }
  if (name == "list_documents") {
    LUMORA_ARG(token, a.text("token"));
    LUMORA_ARG(orderId, a.text("orderId"));
    LUMORA_ARG(printCode, a.text("printCode"));
    return online::list_documents(s, token, orderId, printCode);
  }
  if (name == "mark_consumed") {
    LUMORA_ARG(token, a.text("token"));
    LUMORA_ARG(orderId, a.text("orderId"));
    LUMORA_ARG(documentId, a.text("documentId"));
    LUMORA_ARG(printCode, a.text("printCode"));
    return online::mark_consumed(s, token, orderId, documentId, printCode);
  }
  if (name == "print_document") {
    online::DocumentPrintRequest r;
    LUMORA_ARG(token, a.text("token"));
    LUMORA_ARG(orderId, a.text("orderId"));
    LUMORA_ARG(documentId, a.text("documentId"));
    LUMORA_ARG(documentType, a.text("documentType"));
    LUMORA_ARG(printCode, a.text("printCode"));
    LUMORA_ARG(printer, a.text("printer"));
    LUMORA_ARG(colorMode, a.text("colorMode"));
    LUMORA_ARG(pw, a.number("paperWidthIn"));
    LUMORA_ARG(pl, a.number("paperLengthIn"));
    r.token = std::move(token);
    r.orderId = std::move(orderId);
    r.documentId = std::move(documentId);
    r.documentType = std::move(documentType);
    r.printCode = std::move(printCode);
    r.printer = std::move(printer);
    r.colorMode = std::move(colorMode);
    r.paperWidthIn = pw;
    r.paperLengthIn = pl;
    return online::print_document(s, r);
  }
  if (name == "fetch_qr_code") {
    LUMORA_ARG(token, a.text("token"));
    return online::fetch_qr_code(s, token);
  }
  return fail(not_found_text(name));
}
#undef LUMORA_ARG

}  // namespace

const std::array<CommandInfo, 15>& command_table() { return kCommands; }

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

Reply run_command(const platform::Services& services, std::string_view name, Json args) {
  // Nothing may escape a handler: a stray exception (say, out of memory on a
  // huge photo) becomes the call's error text instead of ending the host.
  try {
    auto r = call(services, name, args);
    if (r) return Reply{true, std::move(r).value()};
    return Reply{false, Json(r.error())};
  } catch (const std::bad_alloc&) {
    return Reply{false, Json("Not enough memory to run " + std::string(name))};
  } catch (const std::exception& e) {
    return Reply{false, Json(std::string(name) + " failed: " + e.what())};
  }
}

Dispatcher::Dispatcher(platform::Services services)
    : services_(std::make_shared<const platform::Services>(std::move(services))),
      serial_([this] { serial_loop(); }) {}

Dispatcher::~Dispatcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  serial_.join();
}

bool Dispatcher::dispatch(std::string_view name, Json args, ReplyFn reply) {
  const CommandInfo* info = lookup(name);
  if (!info) return false;
  if (info->runs == Runs::Serial) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(Job{std::string(name), std::move(args), std::move(reply)});
    }
    wake_.notify_one();
    return true;
  }
  // Vendor calls wait on the network without limit; each gets its own thread
  // holding its own reference to the services, so none can outlive them.
  std::thread([services = services_, n = std::string(name), args = std::move(args), reply = std::move(reply)]() mutable {
    reply(run_command(*services, n, std::move(args)));
  }).detach();
  return true;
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
    job.reply(run_command(*services_, job.name, std::move(job.args)));
  }
}

}  // namespace lumora::bridge
