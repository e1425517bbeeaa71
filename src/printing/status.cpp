#include "printing/status.hpp"

#include <limits>

namespace lumora::printing {

Result<Json> print_job_status(const platform::Services& services, const std::string& printer, std::int64_t jobId) {
  auto backend = services.print_services();
  // No print system numbers a job 0, a negative or one beyond its range: such
  // a job was never made, and its state is unknown like a purged one's.
  const bool possible = jobId > 0 && jobId <= std::numeric_limits<int>::max();
  auto status = backend->job_status({printer, possible ? static_cast<int>(jobId) : 0});
  if (!status) return Error{status.error()};
  return platform::status_json(*status);
}

Result<Json> printer_capabilities(const platform::Services& services, const std::string& printer) {
  auto backend = services.print_services();
  auto capabilities = backend->printer_capabilities(printer);
  if (!capabilities) return Error{capabilities.error()};
  return platform::capabilities_json(*capabilities);
}

}  // namespace lumora::printing
