/*
 * Exercises the print commands end to end against a fake printer that keeps the bytes, path and
 * options of what it was sent. A sheet test adjusts the request from four_by_six, sends it through
 * printed_sheet and probes pixels of the PNG that comes back, with coordinates worked out by hand
 * at 300 pixels per inch. The QR, job status, capability and printer list tests call their command
 * directly and compare the JSON or error text. Each test builds its own FakeServices, but the
 * sheet file's path depends only on the process id, so sheet tests in one process share that file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixtures.hpp"
#include "printing/commands.hpp"
#include "printing/status.hpp"
#include "support/fakes.hpp"

namespace lumora::printing {
namespace {

using namespace lumora::testing;

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};

// Colour channels may differ by the tolerance because JPEG coding and resampling shift them
// slightly; alpha must match exactly, so a see-through pixel can't pass as an opaque one.
bool near(Rgba a, Rgba b, int tolerance = 8) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
         a.a == b.a;
}

// Baseline request that the tests alter field by field. At 300 pixels per inch the paper is 1200 ×
// 1800, the border 150, a photo 413 × 531 (3.5 / 2.54 × 300 = 413.4) and the margin 118. The
// expected coordinates below follow from these numbers, so changing a default here moves them.
SheetRequest four_by_six(const std::string& url) {
  SheetRequest r;
  r.dataUrl = url;
  r.paperWidthIn = 4;
  r.paperLengthIn = 6;
  r.photoWidthCm = 3.5;
  r.photoLengthCm = 4.5;
  r.copies = 8;
  r.marginCm = 1;
  r.borderIn = 0.5;
  r.printer = "Front Desk";
  r.colorMode = "Color";
  return r;
}

// Prints and decodes the image the fake printer captured, not the file on disk. It returns a
// value, so gtest's ASSERT macros, which return void, can't be used; it throws instead, and gtest
// reports that as a failure of the calling test. Counting images before and after proves that this
// call sent exactly one. The null answer holds only while the fake has no job id set.
ReadBack printed_sheet(const FakeServices& f, const SheetRequest& request) {
  const std::size_t before = f.printer->images.size();
  auto r = print_sheet(f.services(), request);
  EXPECT_TRUE(r) << r.error();
  if (!r || f.printer->images.size() != before + 1) throw std::runtime_error("nothing printed");
  EXPECT_EQ(*r, Json(nullptr));
  return read_png(f.printer->images.back().bytes);
}

TEST(PrintSheet, FourBySixCardHoldsTwoCopiesAtTheirCells) {
  FakeServices f;
  const ReadBack sheet = printed_sheet(f, four_by_six(data_url(solid_png(413, 531, kRed))));
  const auto& printed = f.printer->images.back();
  EXPECT_EQ(printed.printer, "Front Desk");
  EXPECT_EQ(printed.path,
            std::filesystem::temp_directory_path() / ("lumora-sheet-" + std::to_string(::getpid()) + ".png"));
  EXPECT_EQ(sheet.image.width, 1200u);
  EXPECT_EQ(sheet.image.height, 1800u);
  EXPECT_EQ(sheet.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
  EXPECT_EQ(sheet.depth, 8);
  EXPECT_EQ(sheet.ppm_x, 11812u);  // 300 pixels per inch, rounded up
  EXPECT_EQ(sheet.ppm_y, 11812u);
  // The job asks for the sheet's paper at its natural 300 pixels per inch.
  EXPECT_EQ(printed.options.paperWidthIn, 4);
  EXPECT_EQ(printed.options.paperLengthIn, 6);
  EXPECT_EQ(printed.options.scaling, platform::Scaling::None);
  EXPECT_EQ(printed.options.pixelsPerInch, 300);
  EXPECT_EQ(printed.options.color, platform::ColorMode::Color);

  // Columns step by 413 + 118 = 531 pixels and rows by 531 + 118 = 649, so the cells start at x
  // 150 and at y 150 and 799. Two columns need 944 pixels of the 900 inside the border, and three
  // rows need 1829 of 1500, so only two of the eight requested copies fit. The probes sit on both
  // sides of each edge to catch a shift of a single pixel.
  const struct {
    std::uint32_t x, y;
    Rgba want;
  } probes[] = {
      {150, 150, kRed},   {562, 680, kRed},
      {150, 799, kRed},   {562, 1329, kRed},  // the two cells' corners
      {149, 150, kWhite}, {150, 149, kWhite},
      {563, 150, kWhite}, {150, 681, kWhite},  // border, beside, gap
      {150, 798, kWhite}, {150, 1330, kWhite},
      {681, 150, kWhite}, {150, 1448, kWhite},  // no second column or third row
      {0, 0, kWhite},     {1199, 1799, kWhite},
  };
  for (const auto& p : probes) EXPECT_EQ(sheet.at(p.x, p.y), p.want) << p.x << "," << p.y;
}

TEST(PrintSheet, A4SheetOfTwentyInGreyscale) {
  FakeServices f;
  SheetRequest r = four_by_six(data_url(solid_png(413, 531, kRed)));
  r.paperWidthIn = 8.27;
  r.paperLengthIn = 11.69;
  r.copies = 20;
  // Upper case here and "Color" in the baseline request: the mode has to be recognised in this
  // spelling too.
  r.colorMode = "GREYSCALE";
  const ReadBack sheet = printed_sheet(f, r);
  EXPECT_EQ(f.printer->images.back().options.color, platform::ColorMode::Monochrome);
  // Written as the grey picture it is: one channel, at the same density.
  EXPECT_EQ(sheet.color_type, SPNG_COLOR_TYPE_GRAYSCALE);
  EXPECT_EQ(sheet.depth, 8);
  EXPECT_EQ(sheet.ppm_x, 11812u);
  EXPECT_EQ(f.printer->images.back().options.paperWidthIn, 8.27);
  ASSERT_EQ(sheet.image.width, 2481u);
  ASSERT_EQ(sheet.image.height, 3507u);
  // Pure red turned to its luma: 0.2126 × 255 = 54.2, stored as 54.
  const Rgba grey{54, 54, 54, 255};
  // The paper leaves 2181 × 3207 pixels inside the border. Four columns take 4 × 413 + 3 × 118 =
  // 2006 and five rows take 5 × 531 + 4 × 118 = 3127, which gives exactly the twenty copies asked
  // for. Adding 412 and 530 reaches a cell's last pixel.
  for (std::uint32_t x : {150u, 681u, 1212u, 1743u}) {
    for (std::uint32_t y : {150u, 799u, 1448u, 2097u, 2746u}) {
      EXPECT_EQ(sheet.at(x, y), grey) << x << "," << y;
      EXPECT_EQ(sheet.at(x + 412, y + 530), grey) << x << "," << y;
      EXPECT_EQ(sheet.at(x - 1, y), kWhite) << x << "," << y;
    }
  }
  // 2274 is where a fifth column would start (1743 + 531), and 3277 is the first row below the
  // last cell (2746 + 531).
  EXPECT_EQ(sheet.at(2274, 150), kWhite);
  EXPECT_EQ(sheet.at(150, 3277), kWhite);
}

TEST(PrintSheet, PhotosAreResampledToTheFittedSizeAndCentred) {
  // The photo keeps its proportions and is scaled to the largest size that fits the 413 × 531
  // cell. For 3000 × 4000 the height decides: 3000 × 531 / 4000 = 398 wide, and half of the 15
  // spare pixels, rounded down, is 7, so it starts at 157. For 400 × 300 the width decides: 310
  // high with 221 spare, so it starts at 150 + 110 = 260.
  const struct {
    std::uint32_t iw, ih;
    std::uint32_t first_x, last_x, first_y, last_y;  // the drawn photo on the sheet
  } cases[] = {
      {3000, 4000, 157, 554, 150, 680},  // 398 × 531, 7 pixels from the cell's left
      {400, 300, 150, 562, 260, 569},    // 413 × 310, 110 pixels below the cell's top
  };
  const Rgba navy{20, 30, 120, 255};
  for (const auto& c : cases) {
    FakeServices f;
    const Bytes jpeg = encode_jpeg(c.iw, c.ih, [&](auto, auto) { return navy; });
    const ReadBack sheet = printed_sheet(f, four_by_six(data_url(jpeg, "image/jpeg")));
    const std::uint32_t mid_x = (c.first_x + c.last_x) / 2, mid_y = (c.first_y + c.last_y) / 2;
    EXPECT_TRUE(near(sheet.at(c.first_x, mid_y), navy)) << c.iw;
    EXPECT_TRUE(near(sheet.at(c.last_x, mid_y), navy)) << c.iw;
    EXPECT_TRUE(near(sheet.at(mid_x, c.first_y), navy)) << c.iw;
    EXPECT_TRUE(near(sheet.at(mid_x, c.last_y), navy)) << c.iw;
    // One pixel outside the photo must be exactly white, with no tolerance: resampling may not
    // bleed colour into the rest of the cell.
    EXPECT_EQ(sheet.at(c.first_x - 1, mid_y), kWhite) << c.iw;
    EXPECT_EQ(sheet.at(c.last_x + 1, mid_y), kWhite) << c.iw;
    EXPECT_EQ(sheet.at(mid_x, c.first_y - 1), kWhite) << c.iw;
    EXPECT_EQ(sheet.at(mid_x, c.last_y + 1), kWhite) << c.iw;
  }
}

TEST(PrintSheet, TransparentPartsPrintWhite) {
  FakeServices f;
  // Left third transparent, middle half-transparent red, right third opaque red.
  const Bytes png = rgba_png(300, 300, [](std::uint32_t x, std::uint32_t) {
    // Alpha 128 over white leaves 255 × (1 − 128 / 255) = 127 in green and blue, the value probed
    // at x = 600. The clear part is black underneath, so dropping alpha without blending would
    // print it black.
    return x < 100 ? Rgba{0, 0, 0, 0} : x < 200 ? Rgba{255, 0, 0, 128} : kRed;
  });
  SheetRequest r = four_by_six(data_url(png));
  // Clearing the width alone is enough to drop the cell size, even though the length is still set.
  r.photoWidthCm.reset();  // the whole area inside the border: 900 × 1500
  const ReadBack sheet = printed_sheet(f, r);
  // 300 × 300 drawn 900 × 900 at (150, 450).
  EXPECT_EQ(sheet.at(300, 900), kWhite);
  EXPECT_TRUE(near(sheet.at(600, 900), Rgba{255, 127, 127, 255}, 2));
  EXPECT_EQ(sheet.at(900, 900), kRed);
  // The odd steps spread samples over border, blank area and photo, since the whole sheet has to
  // come out opaque, not just the part under the photo.
  for (std::uint32_t y = 0; y < 1800; y += 97) {
    for (std::uint32_t x = 0; x < 1200; x += 89) ASSERT_EQ(sheet.at(x, y).a, 255) << x << "," << y;
  }
}

TEST(PrintSheet, ExifRotatedJpegPrintsUpright) {
  FakeServices f;
  // Stored on its side: red left, blue right; the tag says turn it clockwise,
  // so upright it is red on top and blue below, 32 × 64.
  const Bytes jpeg = with_exif_orientation(encode_jpeg(64, 32,
                                                       [](std::uint32_t x, std::uint32_t) {
                                                         return x < 32 ? kRed : Rgba{0, 0, 255, 255};
                                                       }),
                                           6);
  // One by two inches without a border is 300 × 600, the same 1:2 shape as the upright photo, so
  // it fills the sheet and the red and blue halves meet at y = 300. Left unrotated, the photo
  // would be fitted as a 300 × 150 strip and the probe at y = 100 would find white; turned the
  // wrong way, it would find blue.
  SheetRequest r = four_by_six(data_url(jpeg, "image/jpeg"));
  r.paperWidthIn = 1;
  r.paperLengthIn = 2;
  r.borderIn = 0;
  r.photoWidthCm.reset();
  r.photoLengthCm.reset();
  const ReadBack sheet = printed_sheet(f, r);  // drawn 300 × 600, filling the sheet
  // The wide tolerance allows for JPEG colour loss in a tiny image enlarged more than nine times.
  EXPECT_TRUE(near(sheet.at(150, 100), kRed, 40));
  EXPECT_TRUE(near(sheet.at(150, 500), Rgba{0, 0, 255, 255}, 40));
  EXPECT_TRUE(near(sheet.at(10, 10), kRed, 40));
  EXPECT_TRUE(near(sheet.at(290, 590), Rgba{0, 0, 255, 255}, 40));
}

// The page sends the photo's file rather than its data URL: the same sheet,
// with the file's reading errors.
TEST(PrintSheet, FromThePhotosFile) {
  FakeServices f;
  const auto dir = std::filesystem::temp_directory_path() / ("lumora-sheet-file-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Bytes png = solid_png(413, 531, kRed);
  // PNG bytes under a .jpg name: the result must equal the data URL's sheet, so the format has to
  // come from the content and not the extension. The temporary stream closes at the end of this
  // statement, which puts the bytes on disk before the sheet is printed.
  std::ofstream(dir / "photo.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  SheetRequest r = four_by_six("");
  r.path = (dir / "photo.jpg").string();
  const ReadBack from_file = printed_sheet(f, r);
  const ReadBack from_url = printed_sheet(f, four_by_six(data_url(png)));
  EXPECT_EQ(from_file.image.pixels, from_url.image.pixels);

  // Only the path changes, so the failure can come from nothing but the absent file; os error 2 is
  // "no such file or directory".
  r.path = (dir / "missing.jpg").string();
  auto missing = print_sheet(f.services(), r);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
  std::filesystem::remove_all(dir);
}

// Having nothing to place is not an error. In the second case the paper is 600 pixels wide, which
// leaves 300 inside the border for a 413 pixel cell, so no column fits although five copies are
// asked for.
TEST(PrintSheet, BlankSheetsAreStillPrinted) {
  const struct {
    const char* what;
    std::uint32_t copies;
    double photo_w, paper_w;
  } cases[] = {{"no copies", 0, 3.5, 4}, {"cell wider than usable width", 5, 3.5, 2}};
  for (const auto& c : cases) {
    FakeServices f;
    SheetRequest r = four_by_six(data_url(solid_png(10, 10, kRed)));
    r.copies = c.copies;
    r.paperWidthIn = c.paper_w;
    // 1 cm is 118 pixels, far less than the height available, so length can't be what keeps the
    // copies off the sheet.
    r.photoLengthCm = 1;
    const ReadBack sheet = printed_sheet(f, r);
    // 255 in each byte covers alpha as well as colour: opaque white throughout.
    for (std::size_t i = 0; i < sheet.image.pixels.size(); ++i) ASSERT_EQ(sheet.image.pixels[i], 255) << c.what;
  }
}

TEST(PrintSheet, FailuresPrintNothingAndWriteNothing) {
  const std::string good = data_url(solid_png(4, 4, kRed));
  const auto file = std::filesystem::temp_directory_path() / ("lumora-sheet-" + std::to_string(::getpid()) + ".png");
  // The cases fail at successive stages: splitting the URL, base64, recognising the image, then
  // sizing the sheet. NaN needs its own case because it compares false with everything, so a plain
  // "not above zero" test and a "zero or less" test treat it differently. The huge paper would be
  // 3 × 10^11 pixels wide, beyond 32 bits, and must be refused before it is narrowed or allocated.
  const struct {
    const char* what;
    std::string url;
    double paper_w;
    const char* error_piece;
  } cases[] = {
      {"no comma", "data:image/png;base64", 4, "invalid data url"},
      {"bad base64", "data:image/png;base64,iVBOR w0K", 4, "Invalid Base64 symbol 0x20"},
      {"not an image", "data:image/png;base64,aGVsbG8=", 4, "The image format could not be determined"},
      {"paper of zero width", good, 0, "The sheet has no pixels"},
      {"paper of NaN width", good, std::nan(""), "The sheet has no pixels"},
      {"absurd paper", good, 1e9, "larger than the limit of 200 megapixels"},
  };
  for (const auto& c : cases) {
    FakeServices f;
    // Sheets printed earlier in this process leave a file at this same path, which would make the
    // check for its absence fail.
    std::filesystem::remove(file);
    SheetRequest r = four_by_six(c.url);
    r.paperWidthIn = c.paper_w;
    auto result = print_sheet(f.services(), r);
    ASSERT_FALSE(result) << c.what;
    EXPECT_NE(result.error().find(c.error_piece), std::string::npos) << c.what << ": " << result.error();
    EXPECT_TRUE(f.printer->images.empty()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
  }
  // A print service that cannot start passes its text on; the file stays.
  FakeServices f;
  f.printer->failure = "No such file or directory (os error 2)";
  auto r = print_sheet(f.services(), four_by_six(good));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  // The last loop pass ended with this file absent, so its presence shows that the sheet is
  // written before the printer is asked.
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(PrintSheet, PrintsOfOneKindReuseOneFile) {
  FakeServices f;
  printed_sheet(f, four_by_six(data_url(solid_png(4, 4, kRed))));
  SheetRequest second = four_by_six(data_url(solid_png(4, 4, {0, 255, 0, 255})));
  // A different colour and a width of 3 × 300 = 900 pixels make the second sheet distinguishable
  // from the first.
  second.paperWidthIn = 3;
  printed_sheet(f, second);
  ASSERT_EQ(f.printer->images.size(), 2u);
  EXPECT_EQ(f.printer->images[0].path, f.printer->images[1].path);
  std::ifstream in(f.printer->images[1].path, std::ios::binary);
  const std::string on_disk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Equal bytes show that the second sheet replaced the first completely, with no tail of the
  // older file left behind.
  EXPECT_EQ(on_disk, f.printer->images[1].bytes);
  EXPECT_EQ(read_png(on_disk).image.width, 900u);
}

TEST(PrintQr, ScaledTo900SquareWithHardEdgesAndAlphaKept) {
  // One size is enlarged threefold, one is reduced, and one isn't square, so it must be stretched
  // to 900 × 900 rather than fitted with its proportions kept.
  const struct { std::uint32_t w, h; } sizes[] = {{300, 300}, {1000, 1000}, {600, 400}};
  for (const auto& s : sizes) {
    // Modules of 10 source pixels: black, transparent or white.
    const Bytes png = rgba_png(s.w, s.h, [](std::uint32_t x, std::uint32_t y) {
      const auto m = (x / 10 + y / 10) % 3;
      return m == 0 ? Rgba{0, 0, 0, 255} : m == 1 ? Rgba{0, 0, 0, 0} : kWhite;
    });
    FakeServices f;
    auto r = print_qr(f.services(), data_url(png), "Office");
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(f.printer->images.size(), 1u);
    EXPECT_EQ(f.printer->images[0].printer, "Office");
    EXPECT_EQ(f.printer->images[0].path.filename(), "lumora-qr-" + std::to_string(::getpid()) + ".png");
    // Its natural 3 inches on the queue's own paper, never scaled to the page.
    const auto& options = f.printer->images[0].options;
    EXPECT_EQ(options.scaling, platform::Scaling::None);
    EXPECT_EQ(options.pixelsPerInch, 300);
    EXPECT_EQ(options.paperWidthIn, 0);
    const ReadBack qr = read_png(f.printer->images[0].bytes);
    ASSERT_EQ(qr.image.width, 900u);
    ASSERT_EQ(qr.image.height, 900u);
    for (std::uint32_t y = 0; y < 900; y += 3) {
      for (std::uint32_t x = 0; x < 900; x += 3) {
        // Nearest-neighbour sampling from pixel centres: (x + 0.5) × w / 900, doubled to stay in
        // integers. For w = 1000 and x = 3 that is 7 × 1000 / 1800, or source column 3. Expected
        // colours are compared exactly, so any smoothing between modules fails here.
        const auto sx = static_cast<std::uint32_t>((2ull * x + 1) * s.w / 1800);
        const auto sy = static_cast<std::uint32_t>((2ull * y + 1) * s.h / 1800);
        const auto m = (sx / 10 + sy / 10) % 3;
        const Rgba want = m == 0 ? Rgba{0, 0, 0, 255} : m == 1 ? Rgba{0, 0, 0, 0} : kWhite;
        ASSERT_EQ(qr.at(x, y), want) << s.w << ": " << x << "," << y;
      }
    }
    if (s.w == 300) {  // every source pixel a 3 × 3 block
      // Output columns 30 to 32 all come from source column 10, the first of the transparent
      // module, while 29 comes from column 9 in the black one.
      EXPECT_EQ(qr.at(30, 0), qr.at(32, 2));
      EXPECT_NE(qr.at(29, 0), qr.at(30, 0));
    }
  }
  FakeServices f;
  // A well-formed URL with no payload gets past the URL and base64 steps and fails only when the
  // image format is looked for.
  auto bad = print_qr(f.services(), "data:image/png;base64,", "Office");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "The image format could not be determined");
}

TEST(PrintCommands, AnswerTheJobTheRouteMadeElseNull) {
  FakeServices f;
  const std::string code = data_url(solid_png(33, 33, kRed));
  EXPECT_EQ(*print_sheet(f.services(), four_by_six(code)), Json(nullptr));
  EXPECT_EQ(*print_qr(f.services(), code, "Office"), Json(nullptr));
  // The fake hands out consecutive ids, so the sheet gets 41 and the QR code 42. Until an id is
  // set, both commands answer null, which is a success and not an error.
  f.printer->next_job_id = 41;
  EXPECT_EQ(*print_sheet(f.services(), four_by_six(code)), Json::parse(R"({"printer":"Front Desk","jobId":41})"));
  EXPECT_EQ(*print_qr(f.services(), code, "Office"), Json::parse(R"({"printer":"Office","jobId":42})"));
}

TEST(PrintJobStatus, TheRoutesAnswerInThePagesWords) {
  FakeServices f;
  platform::JobStatus stopped;
  stopped.state = platform::JobState::Pending;
  stopped.reasons = {"printer-stopped"};
  stopped.printerState = platform::PrinterState::Stopped;
  // "none" is a placeholder keyword rather than a reason, so the expected answer leaves it out and
  // keeps the others in order.
  stopped.printerReasons = {"media-empty-error", "none", "paused"};
  stopped.message = "Out of paper in tray 2";
  f.printer->statuses[5] = stopped;
  platform::JobStatus done;
  done.state = platform::JobState::Completed;
  done.printerState = platform::PrinterState::Idle;
  f.printer->statuses[6] = done;
  const Json unknown =
      Json::parse(R"({"state":"unknown","reasons":[],"printerState":"unknown","printerReasons":[],"message":""})");
  const struct {
    std::int64_t id;
    Json want;
  } cases[] = {
      {5, Json::parse(R"({"state":"pending","reasons":["printer-stopped"],"printerState":"stopped",)"
                      R"("printerReasons":["media-empty-error","paused"],"message":"Out of paper in tray 2"})")},
      {6, Json::parse(R"({"state":"completed","reasons":[],"printerState":"idle","printerReasons":[],"message":""})")},
      {7, unknown},
      // Numbers no print system gives are never taken for another job's.
      {(std::int64_t{1} << 32) + 6, unknown},
      {-6, unknown},
      {0, unknown},
  };
  for (const auto& c : cases) {
    auto r = print_job_status(f.services(), "Front Desk", c.id);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.want) << c.id;
  }
  // An id the printer doesn't know is answered as "unknown", but a print system that can't be
  // asked is an error, so the caller can tell the two apart.
  f.printer->failure = "The print server could not be reached";
  auto r = print_job_status(f.services(), "Front Desk", 5);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The print server could not be reached");
}

TEST(PrinterCapabilities, PapersDefaultAndColourOrNotKnown) {
  FakeServices f;
  f.printer->printers = {"Front Desk", "Back Office"};
  platform::PrinterCapabilities caps;
  caps.papers = {{"na_index-4x6_4x6in", "4 x 6\"", 4, 6}, {"iso_a4_210x297mm", "A4", 210 / 25.4, 297 / 25.4}};
  caps.defaultPaper = "iso_a4_210x297mm";
  // False means the printer is known to lack colour; null in the answer for "Back Office" means
  // that nobody knows.
  caps.color = false;
  f.printer->capabilities["Front Desk"] = caps;
  auto known = printer_capabilities(f.services(), "Front Desk");
  ASSERT_TRUE(known) << known.error();
  // Comparing the dumped text rather than parsed JSON also fixes the key order, the escaped inch
  // mark and whole sizes written as 4.0. The A4 sizes are millimetres divided by 25.4 and are
  // passed on unrounded.
  EXPECT_EQ(known->dump(),
            R"({"papers":[{"name":"na_index-4x6_4x6in","label":"4 x 6\"","widthIn":4.0,"lengthIn":6.0},)"
            R"({"name":"iso_a4_210x297mm","label":"A4","widthIn":8.267716535433072,"lengthIn":11.692913385826772}],)"
            R"("defaultPaper":"iso_a4_210x297mm","color":false})");
  // Installed but without recorded capabilities, this printer gets an empty answer; "Gone" isn't
  // in the installed list at all, and that is an error.
  auto not_known = printer_capabilities(f.services(), "Back Office");
  ASSERT_TRUE(not_known) << not_known.error();
  EXPECT_EQ(*not_known, Json::parse(R"({"papers":[],"defaultPaper":"","color":null})"));
  auto gone = printer_capabilities(f.services(), "Gone");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "The printer \"Gone\" is not installed");
}

TEST(ListPrinters, NamesComeBackAsTheBackendGivesThem) {
  FakeServices f;
  // Unsorted and with a duplicate, so sorting or removing repeats along the way would show up.
  f.printer->printers = {"B", "A", "B"};
  EXPECT_EQ(*list_printers(f.services()), Json::parse(R"(["B","A","B"])"));
  f.printer->failure = "Cannot start";
  auto r = list_printers(f.services());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Cannot start");
}

}  // namespace
}  // namespace lumora::printing
