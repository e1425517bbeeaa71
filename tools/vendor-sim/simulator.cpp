/*
 * Answers a small print-order API from memory: login by one-time code, order and document
 * listings, downloads, completion marks and a shop QR code. create prepares the sample orders and
 * QR codes, and install routes requests through a wrapper that can stall them on purpose. A login
 * runs from send_otp to verify_otp, whose token the order handlers then resolve through
 * session_vendor. mutex_ guards the login, session, order and stall-count state across server
 * threads. stallMutex_ guards only the release flag, so a stalled request does not block the
 * others.
 */
#include "simulator.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sample_files.hpp"

namespace lumora::vendorsim {
namespace {

using nlohmann::ordered_json;

void send_json(httplib::Response& res, int status, const ordered_json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// Each byte gives two digits, high half first: 0xA5 becomes "a5", and 8 bytes make 16 characters.
// It throws when no randomness is available instead of returning a predictable id.
std::string random_hex(int bytes) {
  std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
  if (RAND_bytes(raw.data(), bytes) != 1) throw std::runtime_error("no random bytes");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const auto b : raw) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// AA-AA-0000
bool valid_vendor_id(const std::string& id) {
  // The length is checked first so that the fixed positions read below exist. "AB-CD-1234" passes,
  // while lower-case letters do not.
  if (id.size() != 10 || id[2] != '-' || id[5] != '-') return false;
  for (const int i : {0, 1, 3, 4}) {
    if (id[i] < 'A' || id[i] > 'Z') return false;
  }
  for (int i = 6; i < 10; ++i) {
    if (id[i] < '0' || id[i] > '9') return false;
  }
  return true;
}

}  // namespace

// Builds the template that orders_of copies for each vendor. The orders differ deliberately in
// shape: one uses the alternative document keys, and one has no confirmation number and spells an
// extension in capitals.
Result<std::vector<SampleOrder>> sample_orders() {
  auto jpeg = make_jpeg(600, 800);
  if (!jpeg) return fail(jpeg.error());
  auto png = make_png(800, 500);
  if (!png) return fail(png.error());
  auto smallPng = make_png(413, 531);
  if (!smallPng) return fail(smallPng.error());

  std::vector<SampleOrder> orders;
  orders.push_back({"ord-20418",
                    "Maya Fernandes",
                    "LUM-7Q2K-48213",
                    "A1010",
                    false,
                    {{"doc-5101", "Visa application form.pdf", "pdf", "application/pdf",
                      make_pdf("Visa application form", "Applicant: Maya Fernandes - page 1 of 1"), false},
                     {"doc-5102", "passport-photo.jpg", "jpg", "image/jpeg", *jpeg, false}}});
  orders.push_back({"ord-20419",
                    "Jonas Weber",
                    "LUM-3D9X-77120",
                    "B2020",
                    true,
                    {{"doc-5201", "boarding-pass.png", "png", "image/png", *png, false}}});
  orders.push_back({"ord-20420",
                    "Aiko Tanaka",
                    "",
                    "C3030",
                    false,
                    {{"doc-5301", "Lease agreement.pdf", "PDF", "application/pdf",
                      make_pdf("Lease agreement", "Tenant: Aiko Tanaka - please sign on every page"), false},
                     {"doc-5302", "ID card scan.png", "png", "image/png", *smallPng, false},
                     {"doc-5303", "Cover letter.pdf", "pdf", "application/pdf",
                      make_pdf("Cover letter", "To whom it may concern"), false}}});
  return orders;
}

// The QR codes are made up front, so an encoding failure shows at start and not during a request.
// The keys of qrCodes_ also serve as the list of registered vendors that send_otp consults.
Result<std::unique_ptr<Simulator>> Simulator::create(Options options) {
  auto samples = sample_orders();
  if (!samples) return fail(samples.error());
  auto sim = std::unique_ptr<Simulator>(new Simulator(std::move(options), std::move(*samples)));
  for (const auto& id : sim->options_.vendorIds) {
    auto qr = make_qr_png("https://orders.lumora.example/shop/" + id, 8);
    if (!qr) return fail(qr.error());
    sim->qrCodes_[id] = std::move(*qr);
  }
  return sim;
}

// Counts a request only if stalling is on and its path begins with the prefix. With a limit of 2,
// the first two matching requests stall and the third is served normally; a negative limit never
// runs out. Check and increment share one lock, so parallel requests cannot exceed the limit.
bool Simulator::should_stall(const httplib::Request& req) {
  if (options_.stall == Stall::None || req.path.rfind(options_.stallPath, 0) != 0) return false;
  std::lock_guard lock(mutex_);
  if (options_.stallCount >= 0 && stalled_ >= options_.stallCount) return false;
  ++stalled_;
  return true;
}

int Simulator::stalled() {
  std::lock_guard lock(mutex_);
  return stalled_;
}

// Once released_ is set, the predicate holds at once and later callers pass straight through.
void Simulator::wait_for_release() {
  std::unique_lock lock(stallMutex_);
  // Bounded, so a forgotten simulator cannot hold a thread for ever.
  stallWake_.wait_for(lock, std::chrono::minutes(30), [this] { return released_; });
}

// Sessions are backdated, not removed: the next request with such a token goes through the expiry
// branch in session_vendor and gets a 401.
void Simulator::expire_sessions() {
  std::lock_guard lock(mutex_);
  for (auto& [token, session] : sessions_) session.expires = Clock::now() - std::chrono::seconds(1);
}

void Simulator::release_stalls() {
  {
    // The flag is set under the mutex that waiters hold while testing it, so none can miss the
    // wake-up between its test and its sleep.
    std::lock_guard lock(stallMutex_);
    released_ = true;
  }
  stallWake_.notify_all();
}

// The routes capture `this`, so the simulator must outlive the server's use of them.
void Simulator::install(httplib::Server& server) {
  auto bind = [this](void (Simulator::*handler)(const httplib::Request&, httplib::Response&)) {
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      if (!should_stall(req)) return (this->*handler)(req, res);
      if (options_.stall == Stall::Answer) {
        wait_for_release();
        res.status = 503;  // the client has given up by now
        return;
      }
      (this->*handler)(req, res);
      // In body mode the handler has already run in full, so its effects, such as a spent code or
      // a consumed mark, stand even though the client gets half an answer. The body moves into
      // shared ownership because the provider is called after this function has returned.
      auto body = std::make_shared<std::string>(std::move(res.body));
      const std::string type = res.get_header_value("Content-Type");
      res.body.clear();
      res.set_content_provider(body->size(), type,
                               [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The full length is announced but only half is sent: for 1001
                                 // bytes, the first call writes 500, and the next, at offset 500,
                                 // waits and then fails.
                                 const std::size_t half = body->size() / 2;
                                 if (offset < half) return sink.write(body->data() + offset, half - offset);
                                 wait_for_release();
                                 return false;  // drops the connection mid-body
                               });
    };
  };
  server.Post("/api/v1/otp/send", bind(&Simulator::send_otp));
  server.Post("/api/v1/otp/verify", bind(&Simulator::verify_otp));
  server.Get("/print-orders/orders", bind(&Simulator::list_orders));
  server.Get("/print-orders/orders/qrcode", bind(&Simulator::qr_code));
  // The groups reach the handlers as matches[1], the order id, and matches[2], the document id.
  // Excluding the slash keeps each to one path segment.
  server.Get("/print-orders/orders/([^/]+)/documents", bind(&Simulator::list_documents));
  server.Get("/print-orders/orders/([^/]+)/documents/([^/]+)", bind(&Simulator::fetch_document));
  server.Post("/print-orders/orders/([^/]+)/documents/([^/]+)/consumed", bind(&Simulator::mark_consumed));
}

// The header checks touch no shared state and come before the lock. A badly formed id gets 400,
// while a well-formed one that is not registered gets 404.
void Simulator::send_otp(const httplib::Request& req, httplib::Response& res) {
  const auto vendorId = req.get_header_value("LUM-VENDOR-ID");
  if (!valid_vendor_id(vendorId)) {
    return send_json(res, 400, {{"success", false}, {"message", "Invalid Vendor ID"}});
  }
  if (req.get_header_value("LUM-DEVICE").rfind("NATIVE_DESK_", 0) != 0) {
    return send_json(res, 400, {{"success", false}, {"message", "Unsupported device"}});
  }
  std::lock_guard lock(mutex_);
  if (!qrCodes_.contains(vendorId)) {
    return send_json(res, 404, {{"success", false}, {"message", "Vendor ID not registered"}});
  }
  const std::string requestId = "req-" + random_hex(8);
  // Only the vendor, the deadline and a zero attempt count are stored; the expected code is the
  // fixed one in the options.
  otpRequests_[requestId] = {vendorId, Clock::now() + options_.otpLifetime, 0};
  send_json(res, 200, {{"success", true}, {"requestId", requestId}, {"message", "OTP sent to the registered phone"}});
}

void Simulator::verify_otp(const httplib::Request& req, httplib::Response& res) {
  // With exceptions off, broken JSON yields a discarded value, which is not an object and so ends
  // in the 400 below.
  const auto body = ordered_json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("otp") || !body["otp"].is_string() || !body.contains("requestId") ||
      !body["requestId"].is_string()) {
    return send_json(res, 400, {{"success", false}, {"message", "Malformed request"}});
  }
  const auto vendorId = req.get_header_value("LUM-VENDOR-ID");
  std::lock_guard lock(mutex_);
  const auto it = otpRequests_.find(body["requestId"].get<std::string>());
  // An unknown request, an expired one and one made for another vendor all get the same answer.
  // Only an expired entry is erased, so a wrong vendor id does not use up someone else's request.
  if (it == otpRequests_.end() || it->second.expires < Clock::now() || it->second.vendorId != vendorId) {
    if (it != otpRequests_.end() && it->second.expires < Clock::now()) otpRequests_.erase(it);
    return send_json(res, 400, {{"success", false}, {"message", "OTP expired. Please request a new one."}});
  }
  if (body["otp"].get<std::string>() != options_.otp) {
    // With a maximum of 3, the first two wrong codes get 401, and the third gets 429 and deletes
    // the request. After that even the right code is answered as expired.
    if (++it->second.attempts >= options_.maxOtpAttempts) {
      otpRequests_.erase(it);
      return send_json(res, 429, {{"success", false}, {"message", "Too many attempts. Please request a new OTP."}});
    }
    return send_json(res, 401, {{"success", false}, {"message", "Invalid OTP. Please try again."}});
  }
  // Erasing the request before the token is issued makes each code good for a single login.
  otpRequests_.erase(it);
  const std::string token = random_hex(24);
  sessions_[token] = {vendorId, Clock::now() + options_.tokenLifetime};
  send_json(res, 200,
            {{"success", true},
             {"token", token},
             {"expiresInSeconds", options_.tokenLifetime.count()},
             {"message", "Login successful"}});
}

// The caller must hold mutex_ and keep it while using the result, which points into sessions_. On
// null the 401 is already in the response, so handlers just return.
const std::string* Simulator::session_vendor(const httplib::Request& req, httplib::Response& res) {
  const auto auth = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  // rfind from position 0 matches only at the start, so this is a prefix test; a missing header
  // fails it too.
  auto it = auth.rfind(prefix, 0) == 0 ? sessions_.find(auth.substr(prefix.size())) : sessions_.end();
  if (it != sessions_.end() && it->second.expires < Clock::now()) {
    sessions_.erase(it);
    it = sessions_.end();
  }
  if (it == sessions_.end()) {
    send_json(res, 401, {{"message", "Invalid or expired token"}});
    return nullptr;
  }
  return &it->second.vendorId;
}

std::vector<SampleOrder>& Simulator::orders_of(const std::string& vendorId) {
  auto it = orders_.find(vendorId);
  // A vendor's first access copies the samples, so documents consumed by one vendor stay pending
  // for the others.
  if (it == orders_.end()) it = orders_.emplace(vendorId, samples_).first;
  return it->second;
}

// Id and print code must both match. A wrong code, an unknown id and, with pendingOnly, a finished
// order all give the same 404, written here before null is returned. The pointer leads into
// orders_, so mutex_ must stay held.
SampleOrder* Simulator::order_for(const std::string& vendorId, const httplib::Request& req, httplib::Response& res,
                                  bool pendingOnly) {
  const std::string orderId = req.matches[1];
  const auto code = req.get_param_value("printCode");
  for (auto& order : orders_of(vendorId)) {
    const bool pending = std::any_of(order.documents.begin(), order.documents.end(),
                                     [](const SampleDocument& d) { return !d.consumed; });
    if (order.orderId == orderId && order.printCode == code && (pending || !pendingOnly)) return &order;
  }
  send_json(res, 404, {{"message", "Order not found"}});
  return nullptr;
}

void Simulator::list_orders(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const auto* vendor = session_vendor(req, res);
  if (!vendor) return;
  ordered_json list = ordered_json::array();
  for (const auto& order : orders_of(*vendor)) {
    const auto pending = std::count_if(order.documents.begin(), order.documents.end(),
                                       [](const SampleDocument& d) { return !d.consumed; });
    // Finished orders drop out of the list, and the count covers only what is left: three
    // documents with one consumed are reported as 2.
    if (pending == 0) continue;
    ordered_json o = {{"orderId", order.orderId}, {"username", order.username}};
    if (!order.confirmationNumber.empty()) o["confirmationNumber"] = order.confirmationNumber;
    o["documentCount"] = pending;
    list.push_back(std::move(o));
  }
  send_json(res, 200, list);
}

void Simulator::list_documents(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const auto* vendor = session_vendor(req, res);
  if (!vendor) return;
  const auto* order = order_for(*vendor, req, res, true);
  if (!order) return;
  ordered_json docs = ordered_json::array();
  for (const auto& d : order->documents) {
    if (d.consumed) continue;
    // The same three values go out under either set of key names, so a client has to understand
    // both.
    if (order->altKeys) {
      docs.push_back({{"documentId", d.id}, {"documentName", d.name}, {"documentType", d.type}});
    } else {
      docs.push_back({{"id", d.id}, {"filename", d.name}, {"extension", d.type}});
    }
  }
  send_json(res, 200, {{"orderId", order->orderId}, {"documents", docs}});
}

void Simulator::fetch_document(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const auto* vendor = session_vendor(req, res);
  if (!vendor) return;
  // Consumed documents can still be downloaded, since the order need not be pending; fetching does
  // not mark anything either.
  const auto* order = order_for(*vendor, req, res, false);
  if (!order) return;
  for (const auto& d : order->documents) {
    if (d.id == req.matches[2]) {
      res.status = 200;
      res.set_content(d.bytes, d.mediaType);
      return;
    }
  }
  send_json(res, 404, {{"message", "Document not found"}});
}

void Simulator::mark_consumed(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const auto* vendor = session_vendor(req, res);
  if (!vendor) return;
  // Finished orders must be found too: once the last document is marked the order is no longer
  // pending, and a repeated completion would otherwise get 404.
  auto* order = order_for(*vendor, req, res, false);
  if (!order) return;
  for (auto& d : order->documents) {
    if (d.id == req.matches[2]) {
      d.consumed = true;  // marking twice is fine: a retried completion sends every document again
      return send_json(res, 200, {{"success", true}});
    }
  }
  send_json(res, 404, {{"message", "Document not found"}});
}

void Simulator::qr_code(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const auto* vendor = session_vendor(req, res);
  if (!vendor) return;
  res.status = 200;
  // The lookup finds its entry because a session can only begin with a vendor that send_otp found
  // in qrCodes_.
  res.set_content(qrCodes_.at(*vendor), "image/png");
}

}  // namespace lumora::vendorsim
