#pragma once
// Following a print after the print command has answered: what became of the
// job, and which papers a printer takes.
#include <cstdint>
#include <string>

#include "platform/services.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace lumora::printing {

// { "state", "reasons", "printerState", "printerReasons", "message" }
Result<Json> print_job_status(const platform::Services& services, const std::string& printer, std::int64_t jobId);

// { "papers": [{ "name", "label", "widthIn", "lengthIn" }], "defaultPaper", "color" }
Result<Json> printer_capabilities(const platform::Services& services, const std::string& printer);

}  // namespace lumora::printing
