#pragma once
// In-memory stand-ins for the platform services, for handler tests.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services.hpp"

namespace lumora::testing {

// One credential store shared by every SecretStore the factory makes, as the
// system's store outlives each command.
struct FakeSecrets {
  std::map<std::pair<std::string, std::string>, std::string> entries;
  std::optional<std::string> failure;  // every operation fails with it when set
};

class FakeSecretStore final : public platform::SecretStore {
 public:
  explicit FakeSecretStore(std::shared_ptr<FakeSecrets> s) : s_(std::move(s)) {}
  Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override {
    if (s_->failure) return fail(*s_->failure);
    auto it = s_->entries.find({service, account});
    if (it == s_->entries.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
  }
  Result<void> write(const std::string& service, const std::string& account, const std::string& secret) override {
    if (s_->failure) return fail(*s_->failure);
    s_->entries[{service, account}] = secret;
    return {};
  }
  Result<void> erase(const std::string& service, const std::string& account) override {
    if (s_->failure) return fail(*s_->failure);
    s_->entries.erase({service, account});
    return {};
  }

 private:
  std::shared_ptr<FakeSecrets> s_;
};

struct PrintedFile {
  std::filesystem::path path;
  std::string printer;
  std::string bytes;  // the file's content when it was handed over
  platform::PrintJobOptions options;
};

// One printer shared by every PrintServices the factory makes. What was handed
// over is kept per route, in call order; with `failure` set, listing and
// printing fail with it and nothing is recorded.
struct FakePrinter {
  std::mutex mutex;  // vendor commands print from threads of their own
  std::vector<std::string> printers;
  std::optional<std::string> failure;
  std::vector<PrintedFile> images;     // print_image_file
  std::vector<PrintedFile> documents;  // print_document
  // 0: prints make no job that can be followed (the shell route); otherwise
  // each print is a job of that number and the next print the next number.
  int next_job_id = 0;
  // What job_status answers per job number (Unknown for the rest), and
  // printer_capabilities per printer (not known for the rest of `printers`,
  // an error for a name not among them).
  std::map<int, platform::JobStatus> statuses;
  std::map<std::string, platform::PrinterCapabilities> capabilities;

  void clear() {
    images.clear();
    documents.clear();
  }
};

class FakePrintServices final : public platform::PrintServices {
 public:
  explicit FakePrintServices(std::shared_ptr<FakePrinter> p) : p_(std::move(p)) {}
  Result<std::vector<std::string>> list_printers() override {
    std::lock_guard lock(p_->mutex);
    if (p_->failure) return fail(*p_->failure);
    return p_->printers;
  }
  Result<void> print_image_file(const std::filesystem::path& file, const std::string& printer,
                                const platform::PrintJobOptions& options) override {
    auto job = record(p_->images, file, printer, options);
    if (!job) return Error{job.error()};
    return {};
  }
  Result<void> print_document(const std::filesystem::path& file, const std::string& printer,
                              const platform::PrintJobOptions& options) override {
    auto job = record(p_->documents, file, printer, options);
    if (!job) return Error{job.error()};
    return {};
  }
  Result<std::optional<platform::PrintJob>> print_image_job(const std::filesystem::path& file,
                                                            const std::string& printer,
                                                            const platform::PrintJobOptions& options) override {
    return record(p_->images, file, printer, options);
  }
  Result<std::optional<platform::PrintJob>> print_document_job(const std::filesystem::path& file,
                                                               const std::string& printer,
                                                               const platform::PrintJobOptions& options) override {
    return record(p_->documents, file, printer, options);
  }
  Result<platform::JobStatus> job_status(const platform::PrintJob& job) override {
    std::lock_guard lock(p_->mutex);
    if (p_->failure) return fail(*p_->failure);
    // As a print system: no job is numbered 0 or below.
    auto it = job.id > 0 ? p_->statuses.find(job.id) : p_->statuses.end();
    return it == p_->statuses.end() ? platform::JobStatus{} : it->second;
  }
  Result<platform::PrinterCapabilities> printer_capabilities(const std::string& printer) override {
    std::lock_guard lock(p_->mutex);
    if (p_->failure) return fail(*p_->failure);
    if (auto it = p_->capabilities.find(printer); it != p_->capabilities.end()) return it->second;
    if (std::find(p_->printers.begin(), p_->printers.end(), printer) == p_->printers.end()) {
      return fail("The printer \"" + printer + "\" is not installed");
    }
    return platform::PrinterCapabilities{};
  }

 private:
  Result<std::optional<platform::PrintJob>> record(std::vector<PrintedFile>& route, const std::filesystem::path& file,
                                                   const std::string& printer,
                                                   const platform::PrintJobOptions& options) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::lock_guard lock(p_->mutex);
    if (p_->failure) return fail(*p_->failure);
    route.push_back({file, printer, std::move(bytes), options});
    if (p_->next_job_id == 0) return std::optional<platform::PrintJob>{};
    return std::optional<platform::PrintJob>{platform::PrintJob{printer, p_->next_job_id++}};
  }
  std::shared_ptr<FakePrinter> p_;
};

// Swaps only the printing of `services` (the rest, say a test server's
// settings, stays).
inline void use_fake_printer(platform::Services& services, const std::shared_ptr<FakePrinter>& printer) {
  services.print_services = [printer] { return std::make_unique<FakePrintServices>(printer); };
}

struct FakeServices {
  std::shared_ptr<FakeSecrets> secrets = std::make_shared<FakeSecrets>();
  std::shared_ptr<FakePrinter> printer = std::make_shared<FakePrinter>();

  platform::Services services() const {
    platform::Services s;
    s.secret_store = [p = secrets] { return std::make_unique<FakeSecretStore>(p); };
    use_fake_printer(s, printer);
    return s;
  }
};

}  // namespace lumora::testing
