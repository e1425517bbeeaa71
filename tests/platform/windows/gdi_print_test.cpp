// The GDI print backend: the DEVMODE it builds for a job and where it puts
// the raster on the device, checked directly; and, against real printers
// (under Wine, the queues of the private cupsd that tests/windows/run.sh
// starts; skipped without one), the printer list and papers from the spooler
// and each way a print can fail before the page is out.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/services.hpp"
#include "platform/windows/gdi_print_services.hpp"
#include "printing/submit.hpp"

namespace lumora::platform::windows {
namespace {

namespace fs = std::filesystem;

// The papers Wine's driver lists for the test suite's photo printer (its PPD:
// Letter, A4, and two sizes of its own numbered from 256).
const std::vector<DriverPaper> kPhotoPrinterPapers = {
    {DMPAPER_LETTER, "US Letter", 2159, 2794},
    {DMPAPER_A4, "A4", 2099, 2970},
    {256, "4 x 6 in", 1016, 1524},
    {257, "5 x 7 in", 1270, 1778},
};

// A printer's saved defaults that must not leak into a job: Letter, three
// copies at half scale, colour.
DEVMODEW printer_defaults() {
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES | DM_COLOR;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_LETTER;
  dm.dmPaperWidth = 2159;
  dm.dmPaperLength = 2794;
  dm.dmScale = 50;
  dm.dmCopies = 3;
  dm.dmColor = DMCOLOR_COLOR;
  return dm;
}

TEST(GdiDevmode, TheJobStatesItsPaperOrientationColourAndOneCopyAtFullScale) {
  constexpr short kCustom = -1;  // dmPaperSize 0 with the size in tenths of a millimetre
  const struct {
    const char* what;
    double w, l;
    ColorMode color;
    short paper;  // the paper number, or kCustom
    short width, length;
    short orientation, dm_color;
  } cases[] = {
      {"A4 as the page sends it", 8.27, 11.69, ColorMode::Color, DMPAPER_A4, 0, 0, DMORIENT_PORTRAIT, DMCOLOR_COLOR},
      {"4 x 6: the driver's own number", 4, 6, ColorMode::Color, 256, 0, 0, DMORIENT_PORTRAIT, DMCOLOR_COLOR},
      {"6 x 4: the same paper turned", 6, 4, ColorMode::Color, 256, 0, 0, DMORIENT_LANDSCAPE, DMCOLOR_COLOR},
      {"greyscale", 5, 7, ColorMode::Monochrome, 257, 0, 0, DMORIENT_PORTRAIT, DMCOLOR_MONOCHROME},
      {"A5, not listed: Windows' own number", 5.83, 8.27, ColorMode::Color, DMPAPER_A5, 0, 0, DMORIENT_PORTRAIT,
       DMCOLOR_COLOR},
      {"3.5 x 5, no such paper: custom", 3.5, 5, ColorMode::Color, kCustom, 889, 1270, DMORIENT_PORTRAIT,
       DMCOLOR_COLOR},
      {"Letter 0.8 mm long still Letter", 8.5, 11.03, ColorMode::Color, DMPAPER_LETTER, 0, 0, DMORIENT_PORTRAIT,
       DMCOLOR_COLOR},
      {"Letter 1.3 mm long is custom", 8.5, 11.05, ColorMode::Color, kCustom, 2159, 2807, DMORIENT_PORTRAIT,
       DMCOLOR_COLOR},
  };
  for (const auto& c : cases) {
    DEVMODEW dm = printer_defaults();
    PrintJobOptions o;
    o.paperWidthIn = c.w;
    o.paperLengthIn = c.l;
    o.color = c.color;
    o.pixelsPerInch = 300;
    apply_job_options(dm, o, kPhotoPrinterPapers);
    if (c.paper == kCustom) {
      // Drivers read a set DM_PAPERSIZE before the custom size.
      EXPECT_FALSE(dm.dmFields & DM_PAPERSIZE) << c.what;
      EXPECT_EQ(dm.dmPaperSize, 0) << c.what;
      EXPECT_TRUE((dm.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) == (DM_PAPERWIDTH | DM_PAPERLENGTH)) << c.what;
      EXPECT_EQ(dm.dmPaperWidth, c.width) << c.what;
      EXPECT_EQ(dm.dmPaperLength, c.length) << c.what;
    } else {
      // A width or length left set would override the listed paper's.
      EXPECT_TRUE(dm.dmFields & DM_PAPERSIZE) << c.what;
      EXPECT_FALSE(dm.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) << c.what;
      EXPECT_EQ(dm.dmPaperSize, c.paper) << c.what;
    }
    EXPECT_TRUE(dm.dmFields & DM_ORIENTATION) << c.what;
    EXPECT_EQ(dm.dmOrientation, c.orientation) << c.what;
    EXPECT_TRUE(dm.dmFields & DM_COLOR) << c.what;
    EXPECT_EQ(dm.dmColor, c.dm_color) << c.what;
    EXPECT_EQ(dm.dmCopies, 1) << c.what;
    EXPECT_EQ(dm.dmScale, 100) << c.what;
  }
}

TEST(GdiDevmode, WithoutAPaperThePrintersOwnPaperAndOrientationStay) {
  // A QR code: no paper stated, printed at its size on what the printer holds.
  DEVMODEW dm = printer_defaults();
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  PrintJobOptions o;
  o.pixelsPerInch = 300;
  apply_job_options(dm, o, kPhotoPrinterPapers);
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(dm.dmPaperWidth, 2159);
  EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dm.dmColor, DMCOLOR_COLOR);  // the queue's default colour, untouched
  EXPECT_EQ(dm.dmCopies, 1);
  EXPECT_EQ(dm.dmScale, 100);
}

TEST(GdiPlacement, TheRasterKeepsItsSizeAndItsPlaceOnThePaper) {
  const struct {
    const char* what;
    std::uint32_t w, h;
    DevicePage page;
    bool from_corner;
    long left, top, right, bottom;  // device coordinates of the raster's edges
  } cases[] = {
      // A 4 × 6 sheet on a 300 dpi device without margins: pixel for pixel.
      {"300 dpi", 1200, 1800, {300, 300, 0, 0, 1200, 1800}, true, 0, 0, 1200, 1800},
      // 600 dpi with a printable area starting 1/12 × 1/10 inch in: twice the
      // dots, shifted back so that the sheet's edge is the paper's.
      {"600 dpi with margins", 1200, 1800, {600, 600, 50, 60, 2400, 3600}, true, -50, -60, 2350, 3540},
      // Different densities across and down.
      {"360 x 720 dpi", 300, 300, {360, 720, 0, 0, 3060, 7920}, true, 0, 0, 360, 720},
      // A 3-inch QR code centred on Letter at 300 dpi with quarter-inch margins.
      {"QR code centred", 900, 900, {300, 300, 75, 75, 2550, 3300}, false, 825 - 75, 1200 - 75, 1725 - 75, 2100 - 75},
  };
  for (const auto& c : cases) {
    const RasterPlacement at = place_raster(c.w, c.h, 300, c.page, c.from_corner);
    EXPECT_EQ(at.x(0), c.left) << c.what;
    EXPECT_EQ(at.y(0), c.top) << c.what;
    EXPECT_EQ(at.x(c.w), c.right) << c.what;
    EXPECT_EQ(at.y(c.h), c.bottom) << c.what;
  }
  // Bands of any height meet exactly: a band's bottom edge is the next one's
  // top, so nothing is lost or drawn twice at a ratio that is not whole.
  const RasterPlacement at = place_raster(2481, 3507, 300, {720, 720, 0, 0, 5953, 8419}, true);
  long covered = 0;
  for (std::uint32_t first = 0; first < 3507; first += 97) {
    const std::uint32_t end = std::min<std::uint32_t>(first + 97, 3507);
    EXPECT_EQ(at.y(first), covered);
    covered = at.y(end);
  }
  EXPECT_EQ(covered, std::lround(3507 * 2.4));
}

// --- Against the private cupsd's queues ---

fs::path windows_path(const char* unix_path) {
  // Wine shows the build machine's root as drive Z:.
  return fs::path(L"Z:\\") / fs::path(unix_path).relative_path();
}

class GdiOnPrintServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* capture = std::getenv("LUMORA_CUPS_CAPTURE");
    if (!capture) GTEST_SKIP() << "run through tests/windows/gdi_print_checks.sh (a private cupsd)";
    capture_ = windows_path(capture);
    for (const auto& e : fs::directory_iterator(capture_)) seen_.insert(e.path().filename().string());
  }

  // Jobs that reached the device since the last call, waiting for at least
  // `expected` of them; the scheduler runs one queue's jobs in order, so any
  // job made before the one awaited is there by then.
  std::vector<std::string> new_jobs(std::size_t expected) {
    std::vector<std::string> jobs;
    for (int i = 0; i < 2400 && jobs.size() < expected; ++i) {
      for (const auto& e : fs::directory_iterator(capture_)) {
        const auto name = e.path().filename().string();
        if (name.rfind("job-", 0) == 0 && name.find(".tmp") == std::string::npos && seen_.insert(name).second) {
          jobs.push_back(name);
        }
      }
      if (jobs.size() < expected) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return jobs;
  }

  static Services services(GdiCalls calls) {
    Services s;
    s.print_services = [calls] { return make_gdi_print_services(calls); };
    return s;
  }

  static PrintJobOptions sheet_options() {
    PrintJobOptions o;
    o.paperWidthIn = 4;
    o.paperLengthIn = 6;
    o.color = ColorMode::Color;
    o.scaling = Scaling::None;
    o.pixelsPerInch = 300;
    return o;
  }

  static printing::Image small_sheet() {
    printing::Image img;
    img.width = 1200;
    img.height = 1800;
    img.channels = 4;
    img.pixels.assign(std::size_t{img.width} * img.height * 4, 255);
    return img;
  }

  fs::path capture_;
  std::set<std::string> seen_;
};

TEST_F(GdiOnPrintServer, PrintersAndTheirPapersComeFromTheSpooler) {
  auto gdi = make_gdi_print_services();
  auto names = gdi->list_printers();
  ASSERT_TRUE(names) << names.error();
  for (const char* queue : {"lumora-pdf", "lumora-test"}) {
    EXPECT_NE(std::find(names->begin(), names->end(), queue), names->end()) << queue;
  }
  auto caps = gdi->printer_capabilities("lumora-pdf");
  ASSERT_TRUE(caps) << caps.error();
  const auto paper = [&](const char* label) -> const Paper* {
    for (const auto& p : caps->papers) {
      if (p.label == label) return &p;
    }
    return nullptr;
  };
  ASSERT_EQ(caps->papers.size(), 4u);
  ASSERT_TRUE(paper("A4"));
  EXPECT_NEAR(paper("A4")->widthIn, 8.27, 0.01);
  EXPECT_NEAR(paper("A4")->lengthIn, 11.69, 0.01);
  ASSERT_TRUE(paper("4 x 6 in"));
  EXPECT_NEAR(paper("4 x 6 in")->widthIn, 4, 0.01);
  EXPECT_NEAR(paper("4 x 6 in")->lengthIn, 6, 0.01);
  EXPECT_EQ(caps->defaultPaper, std::to_string(DMPAPER_LETTER));  // the PPD's default
  EXPECT_EQ(caps->color, std::optional<bool>(true));

  auto missing = gdi->printer_capabilities("no such printer");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "The printer \"no such printer\" is not installed");
}

TEST_F(GdiOnPrintServer, EachFailureIsNamedAndLeavesNeitherFileNorJob) {
  const auto refused_dc = [](LPCWSTR, LPCWSTR, LPCWSTR, const DEVMODEW*) -> HDC {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  };
  const auto refused_doc = [](HDC, const DOCINFOW*) -> int {
    SetLastError(ERROR_PRINT_CANCELLED);
    return SP_ERROR;
  };
  GdiCalls no_dc;
  no_dc.create_dc = refused_dc;
  GdiCalls no_doc;
  no_doc.start_doc = refused_doc;
  const struct {
    const char* what;
    GdiCalls calls;
    const char* printer;
    std::string error_start;
  } cases[] = {
      {"no such printer", {}, "no such printer", "The printer \"no such printer\" is not installed"},
      {"no device context", no_dc, "lumora-pdf", "The printer \"lumora-pdf\" could not be prepared for drawing: "},
      {"StartDoc refused", no_doc, "lumora-pdf", "The printer \"lumora-pdf\" did not accept the print job: "},
  };
  const printing::Image sheet = small_sheet();
  for (const auto& c : cases) {
    auto printed = printing::submit_image_print(services(c.calls), sheet, "lumora-sheet-", c.printer, sheet_options());
    ASSERT_FALSE(printed) << c.what;
    // The text starts with what failed and, after a colon, ends with the
    // system's own words for why.
    EXPECT_EQ(printed.error().rfind(c.error_start, 0), 0u) << c.what << ": " << printed.error();
    if (c.error_start.back() == ' ') {
      EXPECT_GT(printed.error().size(), c.error_start.size()) << c.what;
    }
    EXPECT_FALSE(fs::exists(printing::print_file_path("lumora-sheet-"))) << c.what << ": the print file was left";
  }
  // Then one good print: it is the only job the queue ever saw.
  auto good = printing::submit_image_print(services({}), sheet, "lumora-sheet-", "lumora-pdf", sheet_options());
  ASSERT_TRUE(good) << good.error();
  EXPECT_FALSE(fs::exists(printing::print_file_path("lumora-sheet-")));
  EXPECT_EQ(new_jobs(1).size(), 1u);
}

TEST_F(GdiOnPrintServer, AJobTheSpoolerNoLongerKeepsIsUnknownNotCompleted) {
  auto gdi = make_gdi_print_services();
  auto status = gdi->job_status(PrintJob{"lumora-pdf", 987654});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->state, JobState::Unknown);
  EXPECT_NE(status->printerState, PrinterState::Unknown);  // the printer itself is there to ask

  // A printer removed since: nothing is known, and that is no failure.
  auto gone = gdi->job_status(PrintJob{"no such printer", 1});
  ASSERT_TRUE(gone) << gone.error();
  EXPECT_EQ(gone->state, JobState::Unknown);
  EXPECT_EQ(gone->printerState, PrinterState::Unknown);
}

}  // namespace
}  // namespace lumora::platform::windows
