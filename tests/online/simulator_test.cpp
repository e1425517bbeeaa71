// The vendor commands against our simulator, end to end over HTTPS: what the
// demo run does at the counter.
#include "simulator.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "online/commands.hpp"
#include "online/http.hpp"
#include "support/fakes.hpp"
#include "test_server.hpp"

namespace lumora::online {
namespace {

class SimulatorRun : public ::testing::Test {
 protected:
  void start(vendorsim::Options options = {}) {
    auto made = vendorsim::Simulator::create(std::move(options));
    ASSERT_TRUE(made.ok()) << made.error();
    sim_ = std::move(*made);
    const auto& cert = testing::test_ca_file();
    server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), (cert.parent_path() / "key.pem").c_str());
    sim_->install(*server_);
    const int port = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    services_.settings.vendorBaseUrl = "https://127.0.0.1:" + std::to_string(port);
    services_.settings.caFile = cert.string();
    lumora::testing::use_fake_printer(services_, printer_);
  }
  void TearDown() override {
    if (!server_) return;
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sim_->release_stalls();
    server_->stop();
    thread_.join();
  }

  std::string sign_in(const std::string& otp = "1234") {
    auto sent = send_otp(services_, "KS-PH-1024");
    EXPECT_TRUE(sent.ok() && (*sent)["success"] == true) << (sent.ok() ? sent->dump() : sent.error());
    auto verified = verify_otp(services_, "KS-PH-1024", (*sent)["requestId"].get<std::string>(), otp);
    EXPECT_TRUE(verified.ok()) << verified.error();
    return verified->value("token", std::string());
  }

  std::unique_ptr<vendorsim::Simulator> sim_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  platform::Services services_;
  std::shared_ptr<lumora::testing::FakePrinter> printer_ = std::make_shared<lumora::testing::FakePrinter>();
};

TEST_F(SimulatorRun, SignInRefusalsReachThePageAsAnswers) {
  start();
  auto unknown = send_otp(services_, "ZZ-ZZ-9999");
  ASSERT_TRUE(unknown.ok()) << unknown.error();
  EXPECT_EQ((*unknown)["success"], false);
  EXPECT_TRUE(unknown->contains("message"));

  auto sent = send_otp(services_, "KS-PH-1024");
  ASSERT_TRUE(sent.ok());
  auto wrong = verify_otp(services_, "KS-PH-1024", (*sent)["requestId"].get<std::string>(), "0000");
  ASSERT_TRUE(wrong.ok()) << wrong.error();
  EXPECT_EQ((*wrong)["success"], false);
  // The request stays in force after a wrong code.
  auto right = verify_otp(services_, "KS-PH-1024", (*sent)["requestId"].get<std::string>(), "1234");
  ASSERT_TRUE(right.ok());
  EXPECT_EQ((*right)["success"], true);
  EXPECT_EQ((*right)["expiresInSeconds"], 3600);
}

TEST_F(SimulatorRun, AnOrderIsPrintedCompletedAndLeavesTheList) {
  start();
  const auto token = sign_in();
  ASSERT_FALSE(token.empty());

  auto orders = list_orders(services_, token);
  ASSERT_TRUE(orders.ok()) << orders.error();
  ASSERT_EQ(orders->size(), 3u);
  EXPECT_EQ((*orders)[0]["orderId"], "ord-20418");
  EXPECT_EQ((*orders)[0]["documentCount"], 2);

  auto wrongCode = list_documents(services_, token, "ord-20418", "Z9999");
  ASSERT_FALSE(wrongCode.ok());
  EXPECT_EQ(wrongCode.error(), "Order not found.");

  auto docs = list_documents(services_, token, "ord-20418", "A1010");
  ASSERT_TRUE(docs.ok()) << docs.error();
  const auto& list = (*docs)["documents"];
  ASSERT_EQ(list.size(), 2u);

  for (const auto& d : list) {
    DocumentPrintRequest r{token, "ord-20418", d["id"], d["extension"], "A1010", "Counter Laser", "Color", 8.27, 11.69};
    auto printed = print_document(services_, r);
    ASSERT_TRUE(printed.ok()) << printed.error();
  }
  ASSERT_EQ(printer_->documents.size(), 1u);
  EXPECT_EQ(printer_->documents[0].bytes.rfind("%PDF-", 0), 0u);
  ASSERT_EQ(printer_->images.size(), 1u);
  EXPECT_EQ(printer_->images[0].bytes.substr(0, 3), "\xFF\xD8\xFF");

  for (const auto& d : list) ASSERT_TRUE(mark_consumed(services_, token, "ord-20418", d["id"], "A1010").ok());
  orders = list_orders(services_, token);
  ASSERT_TRUE(orders.ok());
  ASSERT_EQ(orders->size(), 2u);
  EXPECT_EQ((*orders)[0]["orderId"], "ord-20419");
  // A completion sent again after a failure marks the same documents once more.
  EXPECT_TRUE(mark_consumed(services_, token, "ord-20418", list[0]["id"], "A1010").ok());
}

TEST_F(SimulatorRun, TheShopQrCodeIsAPng) {
  start();
  auto qr = fetch_qr_code(services_, sign_in());
  ASSERT_TRUE(qr.ok()) << qr.error();
  EXPECT_EQ(qr->get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
}

TEST_F(SimulatorRun, UnknownAndExpiredTokensAreRefused) {
  start();
  const auto token = sign_in();
  ASSERT_TRUE(list_orders(services_, token).ok());
  const std::pair<std::string, Result<Json>> unknown[] = {
      {"Session expired. Please log in again.", list_orders(services_, "not-a-token")},
      {"Failed to fetch QR code (status 401 Unauthorized)", fetch_qr_code(services_, "not-a-token")},
      {"Failed to mark consumed (status 401 Unauthorized)",
       mark_consumed(services_, "x", "ord-20418", "doc-5101", "A1010")},
  };
  for (const auto& [text, r] : unknown) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), text);
  }
  sim_->expire_sessions();
  auto expired = list_orders(services_, token);
  ASSERT_FALSE(expired.ok());
  EXPECT_EQ(expired.error(), "Session expired. Please log in again.");
}

// A service that takes the request and goes quiet: the command ends with the
// stall error instead of waiting for ever, and the next command goes through.
TEST_F(SimulatorRun, AServiceThatNeverAnswersEndsInTheStallErrorAndTheNextCallWorks) {
  vendorsim::Options options;
  options.stall = vendorsim::Stall::Answer;
  options.stallPath = "/api/v1/otp/send";
  options.stallCount = 1;
  start(options);
  // Long enough that a TLS handshake slowed by a loaded machine is not
  // mistaken for the stall, which would leave the stall for the next call.
  services_.settings.vendorStallLimit = std::chrono::seconds(2);

  auto stalled = send_otp(services_, "KS-PH-1024");
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error(), "The vendor service stopped answering: nothing arrived for 2 seconds");
  EXPECT_EQ(stalled.error(), stall_limit_text(std::chrono::seconds(2)));
  // The simulator's worker may still be on its way to the stalled request;
  // the next one must not overtake it and be the one stalled.
  for (int i = 0; i < 3000 && sim_->stalled() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(sim_->stalled(), 1) << "the stalled request never reached the simulator";

  // The next call under the usual limit: on a loaded machine (a sanitizer
  // build beside a compiler) its own handshake may pause longer.
  services_.settings.vendorStallLimit = Settings{}.vendorStallLimit;
  auto next = send_otp(services_, "KS-PH-1024");
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ((*next)["success"], true);
}

TEST_F(SimulatorRun, ADocumentThatStopsHalfWayIsNotPrintedAndTheNextOneIs) {
  vendorsim::Options options;
  options.stall = vendorsim::Stall::Body;
  options.stallPath = "/print-orders/orders/ord-20418/documents/doc-5101";
  start(options);
  const auto token = sign_in();
  services_.settings.vendorStallLimit = std::chrono::milliseconds(500);

  DocumentPrintRequest r{token, "ord-20418", "doc-5101", "pdf", "A1010", "Counter Laser", "Color", 8.27, 11.69};
  auto stalled = print_document(services_, r);
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error(), "The vendor service stopped answering: nothing arrived for 500 milliseconds");
  EXPECT_TRUE(printer_->documents.empty() && printer_->images.empty());

  r.documentId = "doc-5102";
  r.documentType = "jpg";
  services_.settings.vendorStallLimit = Settings{}.vendorStallLimit;
  auto next = print_document(services_, r);
  ASSERT_TRUE(next.ok()) << next.error();
  ASSERT_EQ(printer_->images.size(), 1u);
  EXPECT_EQ(printer_->images[0].bytes.substr(0, 3), "\xFF\xD8\xFF");
}

}  // namespace
}  // namespace lumora::online
