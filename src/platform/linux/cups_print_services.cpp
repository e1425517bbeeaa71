// The "cups" print backend for Linux shops: the installed destinations of the
// CUPS server named by the usual client configuration (CUPS_SERVER,
// client.conf), and files submitted as jobs that CUPS converts by their type,
// each stating the paper, scaling and colour the operator chose. Jobs are
// followed and printers asked for their papers over a connection of each
// call's own, with a time limit, so that a server that stops answering
// fails the question instead of holding the thread that asked it.
#include <cups/cups.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "platform/linux/backends.hpp"
#include "platform/linux/dynamic_library.hpp"

namespace lumora::platform {
namespace {

// libcups is opened when a printing call first needs it (see
// dynamic_library.hpp); these stand in for its functions in this file.
// clang-format off
#define LUMORA_CUPS_FUNCTIONS(X) \
  X(cupsAddOption) X(cupsCheckDestSupported) X(cupsCopyDestInfo) X(cupsDoRequest) X(cupsEncryption) \
  X(cupsFindDestDefault) X(cupsFindDestSupported) X(cupsFreeDestInfo) X(cupsFreeDests) X(cupsFreeOptions) \
  X(cupsGetDest) X(cupsGetDests2) X(cupsGetFd) X(cupsGetNamedDest) X(cupsLastError) X(cupsLastErrorString) \
  X(cupsLocalizeDestMedia) X(cupsPrintFile2) X(cupsServer) X(cupsUser) X(httpClose) X(httpConnect2) \
  X(httpSetTimeout) X(ippAddString) X(ippAddStrings) X(ippDelete) X(ippFindAttribute) X(ippGetCount) \
  X(ippGetInteger) X(ippGetString) X(ippNewRequest) X(ippPort) X(pwgFormatSizeName) X(pwgMediaForPWG) \
  X(pwgMediaForSize)
// clang-format on
#define LUMORA_LAZY(name) LazyFunction<decltype(&::name)> name{#name};  // NOLINT(bugprone-macro-parentheses)
LUMORA_CUPS_FUNCTIONS(LUMORA_LAZY)
#undef LUMORA_LAZY
// Spelled out: its declaration's printf-format attribute cannot travel in a
// template argument.
LazyFunction<http_uri_status_t (*)(http_uri_coding_t, char*, int, const char*, const char*, const char*, int,
                                   const char*, ...)>
    httpAssembleURIf{"httpAssembleURIf"};

Result<void> load_libcups() {
  static const Result<void> loaded = [] {
    static const DynamicLibrary library({"libcups.so.2"});
#define LUMORA_NAME(name) , name
    auto bound =
        bind_all(library, "The CUPS library (libcups.so.2)" LUMORA_CUPS_FUNCTIONS(LUMORA_NAME), httpAssembleURIf);
#undef LUMORA_NAME
    if (!bound) return Result<void>(fail("Printing is not available: " + bound.error()));
    return Result<void>();
  }();
  return loaded;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> cups_job_attributes(const PrintJobOptions& options) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!load_libcups()) return out;  // no job can be sent to describe
  const double w = options.paperWidthIn, l = options.paperLengthIn;
  if (std::isfinite(w) && std::isfinite(l) && w > 0 && l > 0) {
    // Media names describe the paper as it is fed, narrow edge first; a sheet
    // laid out wider than long is the same paper turned, which the job says
    // as its orientation so that no filter guesses one.
    const double across = std::min(w, l), down = std::max(w, l);
    const int across_2540 = static_cast<int>(std::lround(across * 2540));
    const int down_2540 = static_cast<int>(std::lround(down * 2540));
    // A size the page sends in rounded inches (A4 as 8.27 × 11.69) is the
    // standard size within CUPS's own tolerance, half a millimetre.
    if (pwg_media_t* media = pwgMediaForSize(across_2540, down_2540); media && media->pwg) {
      out.emplace_back("media", media->pwg);
    } else {
      char name[128];
      pwgFormatSizeName(name, sizeof name, "custom", nullptr, across_2540, down_2540, nullptr);
      out.emplace_back("media", name);
    }
    out.emplace_back("orientation-requested", w > l ? "4" : "3");
  }
  switch (options.scaling) {
    case Scaling::None: out.emplace_back("print-scaling", "none"); break;
    case Scaling::AutoFit: out.emplace_back("print-scaling", "auto-fit"); break;
    case Scaling::Fit: out.emplace_back("print-scaling", "fit"); break;
    case Scaling::QueueDefault: break;
  }
  // cups-filters' image filters read the density from this option before the
  // file's own; stating it keeps 300 pixels to the inch whatever they round.
  if (options.pixelsPerInch > 0) out.emplace_back("ppi", std::to_string(options.pixelsPerInch));
  switch (options.color) {
    case ColorMode::Color: out.emplace_back("print-color-mode", "color"); break;
    case ColorMode::Monochrome: out.emplace_back("print-color-mode", "monochrome"); break;
    case ColorMode::QueueDefault: break;
  }
  return out;
}

std::string grey_color_model(std::string_view ppd) {
  // Choice lines of the option, "*ColorModel Gray/Grayscale: ...", whether
  // the option is opened by OpenUI or JCLOpenUI; "*DefaultColorModel" is not
  // one.
  constexpr std::string_view kKeyword = "*ColorModel ";
  while (!ppd.empty()) {
    const auto nl = ppd.find_first_of("\r\n");
    std::string_view line = ppd.substr(0, nl);
    ppd = nl == std::string_view::npos ? std::string_view{} : ppd.substr(nl + 1);
    if (line.substr(0, kKeyword.size()) != kKeyword) continue;
    line.remove_prefix(kKeyword.size());
    const std::string_view choice = line.substr(0, line.find_first_of("/:"));
    std::string lower(choice);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Gray, Grey, Grayscale, Mono, Monochrome, ... in any case; not the
    // composite greys (CMYGray), which lay grey with colour inks.
    for (std::string_view prefix : {"gray", "grey", "mono"}) {
      if (lower.substr(0, prefix.size()) == prefix) return std::string(choice);
    }
    if (lower == "black") return std::string(choice);
  }
  return {};
}

namespace {

std::string cups_error(const std::string& what) {
  const char* detail = cupsLastErrorString();
  return what + " (print server " + cupsServer() + "): " + (detail && *detail ? detail : "unknown CUPS error");
}

// A connection to the configured server that gives up on a silent server:
// the job and capability questions run beside thumbnails and searches.
struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
constexpr int kConnectMs = 10'000;
constexpr double kAnswerSeconds = 20;

Http connect_to_server() {
  Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr));
  if (http) httpSetTimeout(http.get(), kAnswerSeconds, nullptr, nullptr);
  return http;
}

struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

std::vector<std::string> keywords(ipp_t* response, const char* name) {
  std::vector<std::string> out;
  ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_KEYWORD);
  for (int i = 0, n = ippGetCount(attr); i < n; ++i) {
    const char* value = ippGetString(attr, i, nullptr);
    if (value && std::strcmp(value, "none") != 0) out.emplace_back(value);
  }
  return out;
}

std::string text_of(ipp_t* response, const char* name) {
  ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_TEXT);
  const char* value = attr ? ippGetString(attr, 0, nullptr) : nullptr;
  return value ? value : "";
}

JobState job_state(int value) {
  switch (value) {
    case IPP_JSTATE_PENDING: return JobState::Pending;
    case IPP_JSTATE_HELD: return JobState::Held;
    case IPP_JSTATE_PROCESSING: return JobState::Processing;
    case IPP_JSTATE_STOPPED: return JobState::Stopped;
    case IPP_JSTATE_CANCELED: return JobState::Canceled;
    case IPP_JSTATE_ABORTED: return JobState::Aborted;
    case IPP_JSTATE_COMPLETED: return JobState::Completed;
    default: return JobState::Unknown;
  }
}

PrinterState printer_state(int value) {
  switch (value) {
    case IPP_PSTATE_IDLE: return PrinterState::Idle;
    case IPP_PSTATE_PROCESSING: return PrinterState::Processing;
    case IPP_PSTATE_STOPPED: return PrinterState::Stopped;
    default: return PrinterState::Unknown;
  }
}

// "queue/instance" apart; an instance shares its queue's jobs and papers.
std::pair<std::string, std::string> queue_and_instance(const std::string& printer) {
  const auto slash = printer.find('/');
  if (slash == std::string::npos) return {printer, {}};
  return {printer.substr(0, slash), printer.substr(slash + 1)};
}

// The queue's PPD as the server hands it out, or "" for a queue without one
// (a driverless queue, a raw queue) or a server that will not give it.
std::string queue_ppd(const std::string& queue) {
  const int fd = ::memfd_create("lumora-ppd", MFD_CLOEXEC);
  if (fd < 0) return {};
  // Queue names hold no blanks, slashes, quotes or '#' (the scheduler
  // refuses them), so the name goes into the path as it is.
  char resource[HTTP_MAX_URI];
  std::snprintf(resource, sizeof resource, "/printers/%s.ppd", queue.c_str());
  std::string text;
  if (cupsGetFd(CUPS_HTTP_DEFAULT, resource, fd) == HTTP_STATUS_OK && ::lseek(fd, 0, SEEK_SET) == 0) {
    char buf[16384];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

class CupsPrintServices final : public PrintServices {
 public:
  Result<std::vector<std::string>> list_printers() override {
    if (auto ok = load_libcups(); !ok) return Error{ok.error()};
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    const ipp_status_t status = cupsLastError();
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      std::string name = dests[i].name;
      if (dests[i].instance) name += std::string("/") + dests[i].instance;
      names.push_back(std::move(name));
    }
    cupsFreeDests(n, dests);
    // A server without printers answers "not found"; only an unreachable or
    // failing server is an error.
    if (n == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND) {
      return fail(cups_error("The printers could not be listed"));
    }
    return names;
  }

  Result<void> print_image_file(const std::filesystem::path& file, const std::string& printer,
                                const PrintJobOptions& options) override {
    auto job = submit(file, printer, options);
    if (!job) return Error{job.error()};
    return {};
  }

  Result<void> print_document(const std::filesystem::path& file, const std::string& printer,
                              const PrintJobOptions& options) override {
    auto job = submit(file, printer, options);
    if (!job) return Error{job.error()};
    return {};
  }

  Result<std::optional<PrintJob>> print_image_job(const std::filesystem::path& file, const std::string& printer,
                                                  const PrintJobOptions& options) override {
    auto job = submit(file, printer, options);
    if (!job) return Error{job.error()};
    return std::optional<PrintJob>{std::move(*job)};
  }

  Result<std::optional<PrintJob>> print_document_job(const std::filesystem::path& file, const std::string& printer,
                                                     const PrintJobOptions& options) override {
    auto job = submit(file, printer, options);
    if (!job) return Error{job.error()};
    return std::optional<PrintJob>{std::move(*job)};
  }

  Result<JobStatus> job_status(const PrintJob& job) override {
    if (auto ok = load_libcups(); !ok) return Error{ok.error()};
    JobStatus status;
    Http http = connect_to_server();
    if (!http) return fail(cups_error("The print job could not be looked up"));
    std::string printer_uri;
    if (job.id > 0) {
      Ipp request(ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES));
      char uri[HTTP_MAX_URI];
      httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d",
                       job.id);
      ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
      ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
      static const char* const kJobAttributes[] = {"job-state", "job-state-reasons", "job-printer-state-message",
                                                   "job-printer-uri"};
      ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                    static_cast<int>(std::size(kJobAttributes)), nullptr, kJobAttributes);
      Ipp response(cupsDoRequest(http.get(), request.release(), "/"));
      const ipp_status_t answer = cupsLastError();
      // A job the server has purged or never had: what became of it cannot
      // be told, which is not the same as printed.
      if (answer != IPP_STATUS_ERROR_NOT_FOUND) {
        if (!response || answer > IPP_STATUS_OK_EVENTS_COMPLETE) {
          return fail(cups_error("The print job could not be looked up"));
        }
        status.state = job_state(ippGetInteger(ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM), 0));
        status.reasons = keywords(response.get(), "job-state-reasons");
        status.message = text_of(response.get(), "job-printer-state-message");
        if (ipp_attribute_t* at = ippFindAttribute(response.get(), "job-printer-uri", IPP_TAG_URI)) {
          if (const char* value = ippGetString(at, 0, nullptr)) printer_uri = value;
        }
      }
    }
    // The job's own queue when the server names it (a class's member may
    // differ from the name printed to), else the queue it was sent to.
    if (printer_uri.empty()) {
      char uri[HTTP_MAX_URI];
      httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                       queue_and_instance(job.printer).first.c_str());
      printer_uri = uri;
    }
    Ipp request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const kPrinterAttributes[] = {"printer-state", "printer-state-reasons", "printer-state-message"};
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kPrinterAttributes)), nullptr, kPrinterAttributes);
    Ipp response(cupsDoRequest(http.get(), request.release(), "/"));
    const ipp_status_t answer = cupsLastError();
    if (response && answer <= IPP_STATUS_OK_EVENTS_COMPLETE) {
      status.printerState =
          printer_state(ippGetInteger(ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM), 0));
      status.printerReasons = keywords(response.get(), "printer-state-reasons");
      // The printer's own words describe what stops it now; the job's are
      // what the printer said while it was on this job.
      if (std::string message = text_of(response.get(), "printer-state-message"); !message.empty()) {
        status.message = std::move(message);
      }
    } else if (answer != IPP_STATUS_ERROR_NOT_FOUND) {
      // A queue removed since is not a failure: its state is not known.
      return fail(cups_error("The printer could not be looked up"));
    }
    return status;
  }

  Result<PrinterCapabilities> printer_capabilities(const std::string& printer) override {
    if (auto ok = load_libcups(); !ok) return Error{ok.error()};
    Http http = connect_to_server();
    if (!http) return fail(cups_error("The printer could not be looked up"));
    const auto [queue, instance] = queue_and_instance(printer);
    cups_dest_t* dest = cupsGetNamedDest(http.get(), queue.empty() ? nullptr : queue.c_str(),
                                         instance.empty() ? nullptr : instance.c_str());
    if (!dest) {
      const ipp_status_t answer = cupsLastError();
      if (answer > IPP_STATUS_OK_EVENTS_COMPLETE && answer != IPP_STATUS_ERROR_NOT_FOUND) {
        return fail(cups_error("The printer could not be looked up"));
      }
      if (queue.empty()) return fail("There is no default printer");
      return fail("The printer \"" + printer + "\" is not installed");
    }
    PrinterCapabilities caps;
    cups_dinfo_t* info = cupsCopyDestInfo(http.get(), dest);
    if (info) {
      // media-supported names each size once, in the print system's own
      // words (a PPD queue's sizes under their standard names); the media
      // database would list each size again per margin set. The ranges of
      // custom sizes are not papers.
      ipp_attribute_t* media = cupsFindDestSupported(http.get(), dest, info, "media");
      std::set<std::string> seen;
      for (int i = 0, n = ippGetCount(media); i < n; ++i) {
        const char* name = ippGetString(media, i, nullptr);
        if (!name || std::strncmp(name, "custom_m", 8) == 0 || !seen.insert(name).second) continue;
        pwg_media_t* size = pwgMediaForPWG(name);
        if (!size || size->width <= 0 || size->length <= 0) continue;
        cups_size_t cups_size{};
        std::snprintf(cups_size.media, sizeof cups_size.media, "%s", name);
        cups_size.width = size->width;
        cups_size.length = size->length;
        const char* label = cupsLocalizeDestMedia(http.get(), dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &cups_size);
        caps.papers.push_back({name, label && *label ? label : name, size->width / 2540.0, size->length / 2540.0});
      }
      if (ipp_attribute_t* def = cupsFindDestDefault(http.get(), dest, info, "media")) {
        if (const char* name = ippGetString(def, 0, nullptr)) caps.defaultPaper = name;
      }
      caps.color = cupsCheckDestSupported(http.get(), dest, info, "print-color-mode", "color") != 0;
      cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return caps;
  }

  // cupsPrintFile2 has sent the whole file to the server when it returns.
  bool holds_own_copy() const override { return true; }

 private:
  static Result<PrintJob> submit(const std::filesystem::path& file, const std::string& printer,
                                 const PrintJobOptions& options) {
    if (auto ok = load_libcups(); !ok) return Error{ok.error()};
    std::string queue = printer;
    std::string instance;
    if (const auto slash = queue.find('/'); slash != std::string::npos) {
      instance = queue.substr(slash + 1);
      queue.resize(slash);
    }
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    if (n == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
      return fail(cups_error("The file could not be printed"));
    }
    // An empty name means the default printer, as for the paint program.
    cups_dest_t* dest =
        cupsGetDest(queue.empty() ? nullptr : queue.c_str(), instance.empty() ? nullptr : instance.c_str(), n, dests);
    if (!dest) {
      cupsFreeDests(n, dests);
      if (queue.empty()) return fail("There is no default printer");
      return fail("The printer \"" + printer + "\" is not installed");
    }
    // The destination's saved options (lpoptions) first, then what the
    // operator chose for this job on top of them. A value the queue lacks (a
    // paper it does not list) is not an error: CUPS prints with its nearest
    // rule, usually the queue's default paper at the same scale.
    int num_options = 0;
    cups_option_t* job_options = nullptr;
    for (int i = 0; i < dest->num_options; ++i) {
      num_options = cupsAddOption(dest->options[i].name, dest->options[i].value, num_options, &job_options);
    }
    for (const auto& [name, value] : cups_job_attributes(options)) {
      num_options = cupsAddOption(name.c_str(), value.c_str(), num_options, &job_options);
    }
    const std::string title = file.filename().string();
    const std::string queue_name = dest->name;
    cupsFreeDests(n, dests);
    // CUPS turns print-color-mode into the PPD's ColorModel only for the
    // choice names it knows; a driver whose grey is called otherwise
    // ("grayscale") would print grey with colour inks unless the job names
    // the choice itself.
    if (options.color == ColorMode::Monochrome) {
      if (const std::string grey = grey_color_model(queue_ppd(queue_name)); !grey.empty()) {
        num_options = cupsAddOption("ColorModel", grey.c_str(), num_options, &job_options);
      }
    }
    const int job =
        cupsPrintFile2(CUPS_HTTP_DEFAULT, queue_name.c_str(), file.c_str(), title.c_str(), num_options, job_options);
    cupsFreeOptions(num_options, job_options);
    if (job == 0) return fail(cups_error("The file could not be printed"));
    return PrintJob{queue_name, job};
  }
};

}  // namespace

std::unique_ptr<PrintServices> make_cups_print_services() { return std::make_unique<CupsPrintServices>(); }

}  // namespace lumora::platform
