/*
 * Fetches one document of an order and prints it by way of a file in the temporary folder.
 * print_document runs the steps in order: request, status check, file name, printer lookup, then
 * writing and printing through two callbacks handed to print_through_file. The document type
 * drives both the file's extension and the choice between image and document printing. A failure
 * at any step returns its error text and skips the steps after it.
 */
#include "online/document.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

#include "online/commands.hpp"
#include "online/session.hpp"
#include "platform/files.hpp"
#include "platform/print_files.hpp"
#include "platform/unicode.hpp"

namespace lumora::online {
namespace {

// Every character a Windows file name cannot hold (\ / : * ? " < > | and the
// control characters) becomes '_', so the name cannot leave its folder.
std::string file_name_safe(std::string_view utf8) {
  // Works byte by byte: the bytes of a multi-byte UTF-8 character are all 0x80 or above, so they
  // cannot match a forbidden ASCII character. "a/b:c" becomes "a_b_c".
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F || std::string_view("\\/:*?\"<>|").find(char(c)) != std::string_view::npos) {
      out += '_';
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      out += '_';  // the C1 controls U+0080..U+009F
      ++i;
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string os_error(int code) { return std::generic_category().message(code); }

Result<void> write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::FILE* raw = platform::open_for_writing(file);
  if (!raw) return fail(os_error(errno));
  std::unique_ptr<std::FILE, decltype(&std::fclose)> out(raw, std::fclose);
  // An empty body skips the write but still leaves an empty file.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size()) {
    return fail(os_error(errno));
  }
  // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
  // release() keeps the deleter from closing the file a second time.
  if (std::fclose(out.release()) != 0) return fail(os_error(errno));
  return {};
}

}  // namespace

std::string document_extension(std::string_view documentType) {
  if (platform::trim_unicode_space(documentType).empty()) return "bin";
  return platform::to_lower_full(documentType);
}

// Compares exactly, so it expects the lower-case form that document_extension returns.
bool is_image_extension(std::string_view extension) {
  return extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "bmp" || extension == "gif";
}

std::filesystem::path document_print_file(const std::filesystem::path& folder, unsigned long pid,
                                          std::string_view documentId, std::string_view extension) {
  // Process 42 with document "A/7" and extension "pdf" gives lumora-doc-42-A_7.pdf. The same
  // document printed twice by one process gets the same name.
  const std::string name =
      "lumora-doc-" + std::to_string(pid) + "-" + file_name_safe(documentId) + "." + file_name_safe(extension);
  // Going through u8string makes the path read the bytes as UTF-8 rather than in the system's code
  // page.
  return folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

Result<Json> print_document(const platform::Services& services, const DocumentPrintRequest& r) {
  auto response = session_request(
      services, "GET", document_path(r.orderId, r.documentId) + "?printCode=" + encode_query_value(r.printCode),
      r.token, read_only_success);
  if (!response) return fail(response.error());
  // A response with an error status is still a response, so it passes the check above and must be
  // caught before its body is printed as a document.
  if (!is_success(response->status)) {
    return fail("Failed to fetch document (status " + status_text(response->status) + ")");
  }

  const std::string extension = document_extension(r.documentType);
  const auto file = document_print_file(platform::temp_dir(), platform::process_id(), r.documentId, extension);

  // The factory may be unset or may return null; both end here, before any file is written.
  auto printer = services.print_services ? services.print_services() : nullptr;
  if (!printer) return fail("Printing is not available");
  // The paper and colour chosen in the dialog. A document is fitted to the
  // paper as a print dialog would; an image keeps its natural size unless
  // it is too large for the paper.
  platform::PrintJobOptions options;
  options.paperWidthIn = r.paperWidthIn;
  options.paperLengthIn = r.paperLengthIn;
  options.color = platform::color_mode_from_text(r.colorMode);
  const bool image = is_image_extension(extension);
  options.scaling = image ? platform::Scaling::AutoFit : platform::Scaling::Fit;
  // The print callback can return only success or an error, so the job comes out through this
  // captured variable.
  std::optional<platform::PrintJob> job;
  auto printed = platform::print_through_file(
      *printer, file, [&](const std::filesystem::path& to) { return write_file(to, response->body); },
      [&](platform::PrintServices& s, const std::filesystem::path& at) -> Result<void> {
        auto made = image ? s.print_image_job(at, r.printer, options) : s.print_document_job(at, r.printer, options);
        if (!made) return Error{made.error()};
        job = std::move(*made);
        return {};
      });
  if (!printed) return fail(printed.error());
  return platform::job_json(job);
}

}  // namespace lumora::online
