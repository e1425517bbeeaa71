#include "platform/windows/gdi_print_services.hpp"

#include <spng.h>
#include <winspool.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/files.hpp"
#include "platform/shell_print_services.hpp"
#include "platform/windows/text.hpp"

namespace lumora::platform::windows {
namespace {

// One millimetre, in tenths: the page sends A4 as 8.27 × 11.69 inches
// (210.06 × 296.93 mm) and drivers round their own sizes too. The print
// dialog takes a printer's paper within the same distance as the one chosen,
// so a size it does not mark as missing is printed on that paper.
constexpr long kPaperTolerance = 10;

// Windows' own numbers for the standard sizes a driver that lists no papers
// still knows, in tenths of a millimetre.
constexpr struct {
  WORD id;
  long width, length;
} kStandardPapers[] = {
    {DMPAPER_LETTER, 2159, 2794}, {DMPAPER_LEGAL, 2159, 3556}, {DMPAPER_A3, 2970, 4200},
    {DMPAPER_A4, 2100, 2970},     {DMPAPER_A5, 1480, 2100},    {DMPAPER_A6, 1050, 1480},
};

// A DIB band of at most this many bytes: a whole A4 sheet at 300 ppi would
// be a 26 MB bitmap, which some drivers copy again.
constexpr std::size_t kBandBytes = std::size_t{4} << 20;

// Kept after printing ("Keep printed documents"); older SDK headers lack it.
constexpr DWORD kJobStatusRetained = 0x2000;

std::string system_text(const std::string& what, DWORD code) {
  if (code == ERROR_SUCCESS) return what;
  return what + ": " + os_error_text(static_cast<int>(code));
}

std::string quoted(const std::string& printer) { return "\"" + printer + "\""; }

struct PrinterHandle {
  HANDLE h = nullptr;
  PrinterHandle() = default;
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;
  ~PrinterHandle() {
    if (h) ClosePrinter(h);
  }
};

struct DcHandle {
  HDC dc = nullptr;
  DcHandle() = default;
  DcHandle(const DcHandle&) = delete;
  DcHandle& operator=(const DcHandle&) = delete;
  ~DcHandle() {
    if (dc) DeleteDC(dc);
  }
};

struct SpngClose {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The printer the operator named, or the default printer for an empty name.
Result<std::wstring> printer_name(const std::string& printer) {
  if (!printer.empty()) return widen(printer);
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  std::wstring name(size, L'\0');
  if (size == 0 || !GetDefaultPrinterW(name.data(), &size)) return fail("There is no default printer");
  name.resize(wcsnlen(name.c_str(), name.size()));
  return name;
}

Result<void> open_printer(const std::wstring& name, const std::string& shown, PrinterHandle& out) {
  if (OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &out.h, nullptr)) return {};
  out.h = nullptr;
  const DWORD code = GetLastError();
  if (code == ERROR_INVALID_PRINTER_NAME) return fail("The printer " + quoted(shown) + " is not installed");
  return fail(system_text("The printer " + quoted(shown) + " could not be opened", code));
}

std::vector<DriverPaper> driver_papers(const std::wstring& printer) {
  const wchar_t* name = printer.c_str();
  const int count = DeviceCapabilitiesW(name, nullptr, DC_PAPERS, nullptr, nullptr);
  if (count <= 0) return {};
  const auto n = static_cast<std::size_t>(count);
  std::vector<WORD> ids(n);
  std::vector<POINT> sizes(n);
  std::vector<wchar_t> names(n * 64 + 1, L'\0');  // 64 characters each, not always terminated
  if (DeviceCapabilitiesW(name, nullptr, DC_PAPERS, reinterpret_cast<wchar_t*>(ids.data()), nullptr) != count ||
      DeviceCapabilitiesW(name, nullptr, DC_PAPERSIZE, reinterpret_cast<wchar_t*>(sizes.data()), nullptr) != count) {
    return {};
  }
  const bool named = DeviceCapabilitiesW(name, nullptr, DC_PAPERNAMES, names.data(), nullptr) == count;
  std::vector<DriverPaper> papers;
  for (std::size_t i = 0; i < n; ++i) {
    DriverPaper p;
    p.id = ids[i];
    p.width = sizes[i].x;
    p.length = sizes[i].y;
    if (named) p.name = narrow(std::wstring_view(names.data() + i * 64, wcsnlen(names.data() + i * 64, 64)));
    papers.push_back(std::move(p));
  }
  return papers;
}

// The printer's defaults with this job's options merged in by its driver.
Result<std::vector<BYTE>> job_devmode(HANDLE printer, const std::wstring& name, const std::string& shown,
                                      const PrintJobOptions& options) {
  auto* wname = const_cast<wchar_t*>(name.c_str());
  const LONG size = DocumentPropertiesW(nullptr, printer, wname, nullptr, nullptr, 0);
  const std::string what = "The printer " + quoted(shown) + " could not be set up for the job";
  if (size < static_cast<LONG>(sizeof(DEVMODEW))) return fail(system_text(what, GetLastError()));
  std::vector<BYTE> buffer(static_cast<std::size_t>(size));
  auto* dm = reinterpret_cast<DEVMODEW*>(buffer.data());
  if (DocumentPropertiesW(nullptr, printer, wname, dm, nullptr, DM_OUT_BUFFER) != IDOK) {
    return fail(system_text(what, GetLastError()));
  }
  apply_job_options(*dm, options, driver_papers(name));
  // The driver validates the request and settles what it cannot do (a paper
  // it lacks) its own way, as a CUPS queue does.
  if (DocumentPropertiesW(nullptr, printer, wname, dm, dm, DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK) {
    return fail(system_text(what, GetLastError()));
  }
  return buffer;
}

// The print file, read back row by row as 8-bit RGBA whatever its own format.
class PngRows {
 public:
  Result<void> open(const std::filesystem::path& file) {
    file_.reset(_wfopen(file.c_str(), L"rb"));
    if (!file_) return fail("The print file could not be read: " + c_error_text(errno));
    ctx_.reset(spng_ctx_new(0));
    if (!ctx_) return fail("The print file could not be read: out of memory");
    int rc = spng_set_png_file(ctx_.get(), file_.get());
    if (rc == 0) rc = spng_get_ihdr(ctx_.get(), &ihdr_);
    if (rc == 0) rc = spng_decode_image(ctx_.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_PROGRESSIVE);
    if (rc != 0) return failure(rc);
    return {};
  }
  std::uint32_t width() const { return ihdr_.width; }
  std::uint32_t height() const { return ihdr_.height; }
  bool interlaced() const { return ihdr_.interlace_method != 0; }

  Result<void> next_row(std::uint8_t* rgba) {
    const int rc = spng_decode_row(ctx_.get(), rgba, std::size_t{ihdr_.width} * 4);
    if (rc != 0 && rc != SPNG_EOI) return failure(rc);
    return {};
  }

 private:
  static Error failure(int rc) { return fail(std::string("The print file could not be read: ") + spng_strerror(rc)); }
  std::unique_ptr<std::FILE, FileClose> file_;
  std::unique_ptr<spng_ctx, SpngClose> ctx_;
  spng_ihdr ihdr_{};
};

// One band of rows as a bottom-up 24-bit DIB, laid on white paper by alpha.
class DibBand {
 public:
  DibBand(std::uint32_t width, std::uint32_t rows)
      : width_(width), stride_((std::size_t{width} * 3 + 3) & ~std::size_t{3}), rows_(rows), bits_(stride_ * rows) {}
  std::uint32_t capacity() const { return rows_; }

  void put(std::uint32_t row, std::uint32_t rows_in_band, const std::uint8_t* rgba) {
    std::uint8_t* out = bits_.data() + stride_ * (rows_in_band - 1 - row);
    for (std::uint32_t x = 0; x < width_; ++x, rgba += 4, out += 3) {
      const unsigned a = rgba[3];
      const auto blend = [a](unsigned c) { return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255); };
      out[0] = blend(rgba[2]);
      out[1] = blend(rgba[1]);
      out[2] = blend(rgba[0]);
    }
  }

  // The first `rows` rows into the device rectangle.
  bool draw(HDC dc, long x0, long y0, long x1, long y1, std::uint32_t rows) const {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width_);
    info.bmiHeader.biHeight = static_cast<LONG>(rows);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // A band filled only partly (the last) holds its rows at the end of the
    // buffer's first `rows` lines, as put() wrote them bottom-up.
    return StretchDIBits(dc, x0, y0, x1 - x0, y1 - y0, 0, 0, static_cast<int>(width_), static_cast<int>(rows),
                         bits_.data(), &info, DIB_RGB_COLORS, SRCCOPY) > 0;
  }

 private:
  std::uint32_t width_;
  std::size_t stride_;
  std::uint32_t rows_;
  std::vector<std::uint8_t> bits_;
};

JobState job_state_of(DWORD status) {
  if (status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) return JobState::Canceled;
  if (status & (JOB_STATUS_ERROR | JOB_STATUS_OFFLINE | JOB_STATUS_PAPEROUT | JOB_STATUS_USER_INTERVENTION |
                JOB_STATUS_BLOCKED_DEVQ)) {
    return JobState::Stopped;
  }
  if (status & JOB_STATUS_PAUSED) return JobState::Held;
  // Like CUPS's "completed", the data has reached the printer; whether the
  // sheet is out is not known.
  if (status & (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE | kJobStatusRetained)) return JobState::Completed;
  if (status & JOB_STATUS_PRINTING) return JobState::Processing;
  return JobState::Pending;
}

// The spooler's status bits as the reason keywords CUPS uses for the same.
std::vector<std::string> job_reasons_of(DWORD status) {
  std::vector<std::string> out;
  if (status & JOB_STATUS_PAPEROUT) out.emplace_back("media-empty-error");
  if (status & JOB_STATUS_OFFLINE) out.emplace_back("offline-report");
  return out;
}

PrinterState printer_state_of(DWORD status) {
  if (status & (PRINTER_STATUS_PAUSED | PRINTER_STATUS_ERROR | PRINTER_STATUS_OFFLINE | PRINTER_STATUS_PAPER_OUT |
                PRINTER_STATUS_PAPER_JAM | PRINTER_STATUS_DOOR_OPEN | PRINTER_STATUS_NO_TONER |
                PRINTER_STATUS_USER_INTERVENTION | PRINTER_STATUS_NOT_AVAILABLE)) {
    return PrinterState::Stopped;
  }
  if (status & (PRINTER_STATUS_PRINTING | PRINTER_STATUS_PROCESSING | PRINTER_STATUS_BUSY)) {
    return PrinterState::Processing;
  }
  return PrinterState::Idle;
}

std::vector<std::string> printer_reasons_of(DWORD status) {
  constexpr struct {
    DWORD bit;
    const char* reason;
  } kReasons[] = {
      {PRINTER_STATUS_PAPER_OUT, "media-empty-error"},
      {PRINTER_STATUS_PAPER_JAM, "media-jam-error"},
      {PRINTER_STATUS_PAPER_PROBLEM, "media-needed-error"},
      {PRINTER_STATUS_DOOR_OPEN, "door-open-error"},
      {PRINTER_STATUS_NO_TONER, "toner-empty-error"},
      {PRINTER_STATUS_TONER_LOW, "toner-low-warning"},
      {PRINTER_STATUS_OUTPUT_BIN_FULL, "output-area-full-error"},
      {PRINTER_STATUS_OFFLINE, "offline-report"},
      {PRINTER_STATUS_PAUSED, "paused"},
  };
  std::vector<std::string> out;
  for (const auto& r : kReasons) {
    if (status & r.bit) out.emplace_back(r.reason);
  }
  return out;
}

class GdiPrintServices final : public PrintServices {
 public:
  explicit GdiPrintServices(GdiCalls calls) : calls_(calls), shell_(make_shell_print_services()) {}

  Result<std::vector<std::string>> list_printers() override {
    constexpr DWORD kFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, count = 0;
    EnumPrintersW(kFlags, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    // A printer added between the two calls makes the buffer short: ask again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (EnumPrintersW(kFlags, nullptr, 4, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
        std::vector<std::string> names;
        for (DWORD i = 0; i < count; ++i) names.push_back(narrow(info[i].pPrinterName));
        return names;
      }
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
      buffer.resize(needed);
    }
    return fail(system_text("The printers could not be listed", GetLastError()));
  }

  Result<void> print_image_file(const std::filesystem::path& file, const std::string& printer,
                                const PrintJobOptions& options) override {
    auto job = print_image_job(file, printer, options);
    if (!job) return Error{job.error()};
    return {};
  }

  Result<std::optional<PrintJob>> print_image_job(const std::filesystem::path& file, const std::string& printer,
                                                  const PrintJobOptions& options) override {
    // A raster without a density of its own (an order's photo) is printed by
    // the application registered for it, as documents are.
    spooled_ = options.pixelsPerInch > 0;
    if (!spooled_) return shell_->print_image_job(file, printer, options);
    auto job = draw(file, printer, options);
    if (!job) return Error{job.error()};
    return std::optional<PrintJob>{std::move(*job)};
  }

  Result<void> print_document(const std::filesystem::path& file, const std::string& printer,
                              const PrintJobOptions& options) override {
    spooled_ = false;
    return shell_->print_document(file, printer, options);
  }

  Result<std::optional<PrintJob>> print_document_job(const std::filesystem::path& file, const std::string& printer,
                                                     const PrintJobOptions& options) override {
    spooled_ = false;
    return shell_->print_document_job(file, printer, options);
  }

  // A drawn job is the spooler's own copy once StartDoc has taken it; a job
  // that failed before has nothing to keep the file for either.
  bool holds_own_copy() const override { return spooled_; }

  Result<JobStatus> job_status(const PrintJob& job) override {
    JobStatus status;
    PrinterHandle printer;
    if (!OpenPrinterW(const_cast<wchar_t*>(widen(job.printer).c_str()), &printer.h, nullptr)) {
      printer.h = nullptr;
      // A printer removed since: nothing about the job can be told.
      if (GetLastError() == ERROR_INVALID_PRINTER_NAME) return status;
      return fail(system_text("The printer " + quoted(job.printer) + " could not be looked up", GetLastError()));
    }
    // The spooler forgets a job once it has gone to the printer unless the
    // printer keeps printed documents: then the outcome is unknown.
    DWORD needed = 0;
    if (job.id > 0) GetJobW(printer.h, static_cast<DWORD>(job.id), 2, nullptr, 0, &needed);
    if (needed > 0) {
      std::vector<BYTE> buffer(needed);
      if (GetJobW(printer.h, static_cast<DWORD>(job.id), 2, buffer.data(), needed, &needed)) {
        const auto* info = reinterpret_cast<const JOB_INFO_2W*>(buffer.data());
        status.state = job_state_of(info->Status);
        status.reasons = job_reasons_of(info->Status);
        if (info->pStatus && *info->pStatus) status.message = narrow(info->pStatus);
      }
    }
    needed = 0;
    GetPrinterW(printer.h, 2, nullptr, 0, &needed);
    if (needed > 0) {
      std::vector<BYTE> buffer(needed);
      if (GetPrinterW(printer.h, 2, buffer.data(), needed, &needed)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        status.printerState = printer_state_of(info->Status);
        status.printerReasons = printer_reasons_of(info->Status);
      }
    }
    return status;
  }

  Result<PrinterCapabilities> printer_capabilities(const std::string& printer) override {
    auto name = printer_name(printer);
    if (!name) return Error{name.error()};
    PrinterHandle handle;
    if (auto opened = open_printer(*name, printer, handle); !opened) return Error{opened.error()};
    PrinterCapabilities caps;
    const auto papers = driver_papers(*name);
    for (const auto& p : papers) {
      if (p.width <= 0 || p.length <= 0) continue;
      const std::string id = std::to_string(p.id);
      caps.papers.push_back({id, p.name.empty() ? id : p.name, p.width / 254.0, p.length / 254.0});
    }
    const LONG size = DocumentPropertiesW(nullptr, handle.h, name->data(), nullptr, nullptr, 0);
    if (size >= static_cast<LONG>(sizeof(DEVMODEW))) {
      std::vector<BYTE> buffer(static_cast<std::size_t>(size));
      auto* dm = reinterpret_cast<DEVMODEW*>(buffer.data());
      if (DocumentPropertiesW(nullptr, handle.h, name->data(), dm, nullptr, DM_OUT_BUFFER) == IDOK &&
          (dm->dmFields & DM_PAPERSIZE)) {
        for (const auto& p : papers) {
          if (p.id == dm->dmPaperSize) caps.defaultPaper = std::to_string(p.id);
        }
      }
    }
    const int color = DeviceCapabilitiesW(name->c_str(), nullptr, DC_COLORDEVICE, nullptr, nullptr);
    if (color >= 0) caps.color = color == 1;
    return caps;
  }

 private:
  Result<PrintJob> draw(const std::filesystem::path& file, const std::string& printer, const PrintJobOptions& options) {
    PngRows png;
    if (auto opened = png.open(file); !opened) return Error{opened.error()};
    if (png.interlaced()) return fail("The print file could not be read: interlaced images are not printed");

    auto name = printer_name(printer);
    if (!name) return Error{name.error()};
    const std::string shown = printer.empty() ? narrow(*name) : printer;
    PrinterHandle handle;
    if (auto opened = open_printer(*name, shown, handle); !opened) return Error{opened.error()};
    auto devmode = job_devmode(handle.h, *name, shown, options);
    if (!devmode) return Error{devmode.error()};

    DcHandle dc;
    dc.dc = calls_.create_dc(L"WINSPOOL", name->c_str(), nullptr, reinterpret_cast<DEVMODEW*>(devmode->data()));
    if (!dc.dc) {
      return fail(system_text("The printer " + quoted(shown) + " could not be prepared for drawing", GetLastError()));
    }
    DevicePage page;
    page.dpiX = GetDeviceCaps(dc.dc, LOGPIXELSX);
    page.dpiY = GetDeviceCaps(dc.dc, LOGPIXELSY);
    page.offsetX = GetDeviceCaps(dc.dc, PHYSICALOFFSETX);
    page.offsetY = GetDeviceCaps(dc.dc, PHYSICALOFFSETY);
    page.paperWidth = GetDeviceCaps(dc.dc, PHYSICALWIDTH);
    page.paperHeight = GetDeviceCaps(dc.dc, PHYSICALHEIGHT);
    if (page.dpiX <= 0 || page.dpiY <= 0) {
      return fail("The printer " + quoted(shown) + " does not say its resolution");
    }

    const std::wstring title = file.filename().wstring();
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = title.c_str();
    const int job = calls_.start_doc(dc.dc, &doc);
    if (job <= 0) {
      return fail(system_text("The printer " + quoted(shown) + " did not accept the print job", GetLastError()));
    }
    if (auto drawn = draw_page(dc.dc, png, page, options); !drawn) {
      AbortDoc(dc.dc);
      return fail("The sheet could not be printed on " + quoted(shown) + ": " + drawn.error());
    }
    if (EndDoc(dc.dc) <= 0) {
      const DWORD code = GetLastError();
      AbortDoc(dc.dc);
      return fail(system_text("The print job could not be finished on " + quoted(shown), code));
    }
    return PrintJob{narrow(*name), job};
  }

  static Result<void> draw_page(HDC dc, PngRows& png, const DevicePage& page, const PrintJobOptions& options) {
    if (StartPage(dc) <= 0) return fail(system_text("the page could not be started", GetLastError()));
    const bool laid_out_for_paper = options.paperWidthIn > 0 && options.paperLengthIn > 0;
    const RasterPlacement at = place_raster(png.width(), png.height(), options.pixelsPerInch, page, laid_out_for_paper);
    const bool same_size = at.x(png.width()) - at.x(0) == static_cast<long>(png.width()) &&
                           at.y(png.height()) - at.y(0) == static_cast<long>(png.height());
    // Halftoning averages the pixels each device dot covers; without it a
    // reduced raster drops rows and columns.
    SetStretchBltMode(dc, same_size ? COLORONCOLOR : HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);

    const std::size_t row_bytes = std::size_t{png.width()} * 3 + 4;
    const auto band_rows =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(kBandBytes / row_bytes, 1, std::max(png.height(), 1u)));
    DibBand band(png.width(), band_rows);
    std::vector<std::uint8_t> rgba(std::size_t{png.width()} * 4);
    for (std::uint32_t first = 0; first < png.height(); first += band_rows) {
      const std::uint32_t rows = std::min(band_rows, png.height() - first);
      for (std::uint32_t r = 0; r < rows; ++r) {
        if (auto row = png.next_row(rgba.data()); !row) return row;
        band.put(r, rows, rgba.data());
      }
      if (!band.draw(dc, at.x(0), at.y(first), at.x(png.width()), at.y(first + rows), rows)) {
        return fail(system_text("the raster could not be drawn", GetLastError()));
      }
    }
    if (EndPage(dc) <= 0) return fail(system_text("the page could not be finished", GetLastError()));
    return {};
  }

  GdiCalls calls_;
  std::unique_ptr<PrintServices> shell_;
  bool spooled_ = false;
};

}  // namespace

void apply_job_options(DEVMODEW& dm, const PrintJobOptions& options, const std::vector<DriverPaper>& papers) {
  const double w = options.paperWidthIn, l = options.paperLengthIn;
  if (std::isfinite(w) && std::isfinite(l) && w > 0 && l > 0) {
    // Papers are listed as fed, narrow edge first; a sheet laid out wider
    // than long is the same paper turned.
    const long across = std::lround(std::min(w, l) * 254), down = std::lround(std::max(w, l) * 254);
    const auto distance = [&](long pw, long pl) {
      const long a = std::min(pw, pl), d = std::max(pw, pl);
      return std::max(std::labs(a - across), std::labs(d - down));
    };
    std::optional<WORD> chosen;
    long best = kPaperTolerance + 1;
    for (const auto& p : papers) {
      if (const long dist = distance(p.width, p.length); dist < best) {
        best = dist;
        chosen = p.id;
      }
    }
    for (const auto& p : kStandardPapers) {
      if (chosen) break;
      if (distance(p.width, p.length) <= kPaperTolerance) chosen = p.id;
    }
    if (chosen) {
      dm.dmFields = (dm.dmFields & ~(DM_PAPERWIDTH | DM_PAPERLENGTH)) | DM_PAPERSIZE;
      dm.dmPaperSize = static_cast<short>(*chosen);
    } else {
      // dmPaperSize 0: no listed size; DMPAPER_USER (256) is not safe, as
      // drivers number their own papers from there.
      dm.dmFields = (dm.dmFields & ~DM_PAPERSIZE) | DM_PAPERWIDTH | DM_PAPERLENGTH;
      dm.dmPaperSize = 0;
      dm.dmPaperWidth = static_cast<short>(std::min(across, 32767L));
      dm.dmPaperLength = static_cast<short>(std::min(down, 32767L));
    }
    dm.dmFields |= DM_ORIENTATION;
    dm.dmOrientation = static_cast<short>(w > l ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
  }
  switch (options.color) {
    case ColorMode::Color:
      dm.dmFields |= DM_COLOR;
      dm.dmColor = DMCOLOR_COLOR;
      break;
    case ColorMode::Monochrome:
      dm.dmFields |= DM_COLOR;
      dm.dmColor = DMCOLOR_MONOCHROME;
      break;
    case ColorMode::QueueDefault: break;
  }
  // Every copy is a print the operator asked for; the saved defaults of the
  // printer (several copies, a reduced scale) must not change that or the size.
  dm.dmFields |= DM_COPIES;
  dm.dmCopies = 1;
  if (dm.dmFields & DM_SCALE) dm.dmScale = 100;
}

long RasterPlacement::x(std::uint32_t i) const { return originX + std::lround(i * scaleX); }
long RasterPlacement::y(std::uint32_t i) const { return originY + std::lround(i * scaleY); }

RasterPlacement place_raster(std::uint32_t width, std::uint32_t height, int ppi, const DevicePage& page,
                             bool from_corner) {
  RasterPlacement at;
  at.scaleX = static_cast<double>(page.dpiX) / ppi;
  at.scaleY = static_cast<double>(page.dpiY) / ppi;
  // The DC's origin is the printable area's corner, PHYSICALOFFSET in from
  // the paper's.
  long left = 0, top = 0;
  if (!from_corner) {
    left = (page.paperWidth - std::lround(width * at.scaleX)) / 2;
    top = (page.paperHeight - std::lround(height * at.scaleY)) / 2;
  }
  at.originX = left - page.offsetX;
  at.originY = top - page.offsetY;
  return at;
}

std::unique_ptr<PrintServices> make_gdi_print_services(GdiCalls calls) {
  return std::make_unique<GdiPrintServices>(calls);
}

}  // namespace lumora::platform::windows
