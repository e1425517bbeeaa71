#pragma once
// The vendor service as the desk application sees it: one-time password
// sign-in, session tokens with a lifetime, pending orders with their documents
// and print codes, and the shop's QR code.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace lumora::vendorsim {

// A service that takes the connection and then goes quiet.
enum class Stall {
  None,
  Answer,  // reads the request and never answers
  Body,    // sends the status, the headers and half the body, then nothing
};

struct Options {
  std::vector<std::string> vendorIds{"KS-PH-1024"};
  std::string otp = "1234";  // the demo's one-time password
  std::chrono::seconds tokenLifetime{3600};
  std::chrono::seconds otpLifetime{300};
  int maxOtpAttempts = 5;
  Stall stall = Stall::None;
  std::string stallPath = "/";  // only requests whose path starts with this stall
  int stallCount = -1;          // how many of them stall; -1: every one
};

struct SampleDocument {
  std::string id;
  std::string name;
  std::string type;  // extension
  std::string mediaType;
  std::string bytes;
  bool consumed = false;
};

struct SampleOrder {
  std::string orderId;
  std::string username;
  std::string confirmationNumber;  // may be empty: then not sent
  std::string printCode;
  bool altKeys = false;  // lists its documents as documentId/documentName/documentType
  std::vector<SampleDocument> documents;
};

// The orders every vendor starts with.
Result<std::vector<SampleOrder>> sample_orders();

class Simulator {
 public:
  static Result<std::unique_ptr<Simulator>> create(Options options);

  // Adds the seven requests to `server`.
  void install(httplib::Server& server);

  // Ends every stalled answer (the connection is then dropped); call before
  // stopping the server, which waits for its handlers.
  void release_stalls();

  // How many requests have stalled so far.
  int stalled();

  // Ends every session as if its lifetime had passed, so a test of expiry
  // need not wait on the clock.
  void expire_sessions();

  const Options& options() const { return options_; }
  const std::vector<SampleOrder>& samples() const { return samples_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct OtpRequest {
    std::string vendorId;
    Clock::time_point expires;
    int attempts = 0;
  };
  struct Session {
    std::string vendorId;
    Clock::time_point expires;
  };

  Simulator(Options options, std::vector<SampleOrder> samples)
      : options_(std::move(options)), samples_(std::move(samples)) {}

  void send_otp(const httplib::Request& req, httplib::Response& res);
  void verify_otp(const httplib::Request& req, httplib::Response& res);
  void list_orders(const httplib::Request& req, httplib::Response& res);
  void list_documents(const httplib::Request& req, httplib::Response& res);
  void fetch_document(const httplib::Request& req, httplib::Response& res);
  void mark_consumed(const httplib::Request& req, httplib::Response& res);
  void qr_code(const httplib::Request& req, httplib::Response& res);

  // The signed-in vendor, or none after answering 401. Call with mutex_ held.
  const std::string* session_vendor(const httplib::Request& req, httplib::Response& res);
  // The order when the print code matches, or none after answering 404. A
  // completed order is still found for documents and marking, not for listing.
  // Call with mutex_ held.
  SampleOrder* order_for(const std::string& vendorId, const httplib::Request& req, httplib::Response& res,
                         bool pendingOnly);
  std::vector<SampleOrder>& orders_of(const std::string& vendorId);
  bool should_stall(const httplib::Request& req);
  // Waits until release_stalls; false when released.
  void wait_for_release();

  Options options_;
  std::vector<SampleOrder> samples_;
  std::mutex mutex_;
  std::map<std::string, OtpRequest> otpRequests_;
  std::map<std::string, Session> sessions_;
  std::map<std::string, std::vector<SampleOrder>> orders_;  // per vendor, made on first use
  std::map<std::string, std::string> qrCodes_;              // per vendor
  int stalled_ = 0;
  std::mutex stallMutex_;
  std::condition_variable stallWake_;
  bool released_ = false;
};

}  // namespace lumora::vendorsim
