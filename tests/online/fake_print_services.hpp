/*
 * Replaces the print services with a recorder for tests. use_fake_printing installs a factory, and
 * the objects it makes write to one shared PrintLog, so a test reads there what happened after the
 * command has returned. Both print operations go through record, which differs between them only
 * in the route name.
 */
#pragma once
// Records what would have been printed, with the file's bytes at that moment.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/print_services.hpp"
#include "platform/services.hpp"

namespace lumora::online::testing {

struct PrintCall {
  std::string route;  // "image" or "document"
  std::filesystem::path file;
  std::string printer;
  std::string bytes;
  platform::PrintJobOptions options;
};

struct PrintLog {
  // Held while record appends and looks at failWith. A test that reads calls while a command may
  // still be printing needs it too.
  std::mutex mutex;
  std::vector<PrintCall> calls;
  std::string failWith;  // when set, every operation fails with it
};

class FakePrintServices final : public platform::PrintServices {
 public:
  explicit FakePrintServices(std::shared_ptr<PrintLog> log) : log_(std::move(log)) {}
  Result<std::vector<std::string>> list_printers() override { return std::vector<std::string>{"Counter Laser"}; }
  Result<void> print_image_file(const std::filesystem::path& file, const std::string& printer,
                                const platform::PrintJobOptions& options) override {
    return record("image", file, printer, options);
  }
  Result<void> print_document(const std::filesystem::path& file, const std::string& printer,
                              const platform::PrintJobOptions& options) override {
    return record("document", file, printer, options);
  }

 private:
  Result<void> record(const char* route, const std::filesystem::path& file, const std::string& printer,
                      const platform::PrintJobOptions& options) {
    // The file is read before the lock is taken. One that cannot be opened gives empty bytes and
    // no error.
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::lock_guard lock(log_->mutex);
    // Recording comes before the failure check, so a print that is made to fail still appears in
    // calls.
    log_->calls.push_back({route, file, printer, std::move(bytes), options});
    if (!log_->failWith.empty()) return fail(log_->failWith);
    return {};
  }
  std::shared_ptr<PrintLog> log_;
};

inline void use_fake_printing(platform::Services& services, const std::shared_ptr<PrintLog>& log) {
  // The lambda holds its own shared_ptr, so the log lives as long as the services can create
  // printers from it.
  services.print_services = [log] { return std::make_unique<FakePrintServices>(log); };
}

}  // namespace lumora::online::testing
