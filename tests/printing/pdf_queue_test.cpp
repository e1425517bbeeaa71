// Jobs printed through the real commands onto CUPS queues whose driver turns
// them into the PDF a printer receives (cups-filters' own chain), read back
// with poppler's tools: the paper, where the raster lands and at which
// density, and what the device is told about colour. CTest runs these through
// with-cupsd.sh, which provides the queues.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "fixtures.hpp"
#include "online/commands.hpp"
#include "printing/commands.hpp"
#include "printing/status.hpp"
#include "test_server.hpp"

namespace lumora::printing {
namespace {

using namespace lumora::testing;
namespace fs = std::filesystem;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr double kPointsPerInch = 72;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard output of a program started without a shell.
std::string run(std::vector<std::string> argv) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

struct PdfImage {
  int width = 0, height = 0;
  std::string color;
  int x_ppi = 0, y_ppi = 0;
};

// What a printer would make of the job: its pages and the rasters on them.
struct Printed {
  fs::path pdf;
  std::string options;  // " name=value name=value ... "
  int pages = 0;
  double width_pt = 0, height_pt = 0;  // the first page
  std::vector<PdfImage> images;

  bool has_option(const std::string& option) const { return options.find(" " + option + " ") != std::string::npos; }
};

Printed inspect(const fs::path& pdf, std::string options) {
  Printed p;
  p.pdf = pdf;
  std::replace(options.begin(), options.end(), '\n', ' ');
  p.options = " " + options + " ";
  std::istringstream info(run({"pdfinfo", pdf.string()}));
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("Pages:", 0) == 0) p.pages = std::stoi(line.substr(6));
    if (line.rfind("Page size:", 0) == 0) std::sscanf(line.c_str(), "Page size: %lf x %lf", &p.width_pt, &p.height_pt);
  }
  // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
  std::istringstream list(run({"pdfimages", "-list", pdf.string()}));
  std::string line;
  std::getline(list, line);
  std::getline(list, line);
  while (std::getline(list, line)) {
    std::istringstream f(line);
    std::string page, num, type, comp, bpc, enc, interp, object, id;
    PdfImage img;
    if (f >> page >> num >> type >> img.width >> img.height >> img.color >> comp >> bpc >> enc >> interp >> object >>
        id >> img.x_ppi >> img.y_ppi) {
      p.images.push_back(img);
    }
  }
  return p;
}

// The page rendered at 300 dots per inch, as RGBA.
ReadBack render(const Printed& p) {
  const fs::path out = fs::temp_directory_path() / ("lumora-page-" + std::to_string(::getpid()));
  run({"pdftoppm", "-r", "300", "-png", "-singlefile", p.pdf.string(), out.string()});
  return read_png(slurp(out.string() + ".png"));
}

// The page's one raster as the PDF holds it.
ReadBack embedded_raster(const Printed& p) {
  const fs::path out = fs::temp_directory_path() / ("lumora-raster-" + std::to_string(::getpid()));
  run({"pdfimages", "-png", "-f", "1", "-l", "1", p.pdf.string(), out.string()});
  return read_png(slurp(out.string() + "-000.png"));
}

bool reddish(Rgba c) { return c.r > 200 && c.g < 80 && c.b < 80; }
bool whitish(Rgba c) { return c.r > 240 && c.g > 240 && c.b > 240; }

class PdfQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* capture = std::getenv("LUMORA_CUPS_CAPTURE");
    if (!capture) GTEST_SKIP() << "run through tests/printing/with-cupsd.sh";
    capture_ = capture;
    // Jobs of earlier tests are not this test's.
    for (const auto& e : fs::directory_iterator(capture_)) seen_.insert(e.path().filename().string());
    Settings settings;
    settings.printBackend = "cups";
    services_ = platform::default_services(settings);
  }

  // The next job the queues finish. The scheduler and its filters run on
  // their own time: wait for the device's file, with a bound generous enough
  // for a loaded machine.
  Printed next_job() {
    for (int i = 0; i < 2400; ++i) {
      for (const auto& e : fs::directory_iterator(capture_)) {
        const auto name = e.path().filename().string();
        if (name.rfind("job-", 0) == 0 && name.find(".tmp") == std::string::npos && !seen_.count(name)) {
          seen_.insert(name);
          return inspect(e.path(), slurp(capture_ / ("options-" + name.substr(4))));
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no job arrived at the device";
    return {};
  }

  Printed print_sheet_on(const std::string& queue, SheetRequest r) {
    r.printer = queue;
    auto done = print_sheet(services_, r);
    EXPECT_TRUE(done) << done.error();
    if (done) expect_job_on(*done, queue);
    return next_job();
  }

  // A print command's reply on a CUPS queue: the job, to follow it by.
  static void expect_job_on(const Json& reply, const std::string& queue) {
    ASSERT_TRUE(reply.is_object()) << reply.dump();
    EXPECT_EQ(reply["printer"], queue);
    ASSERT_TRUE(reply["jobId"].is_number_integer()) << reply.dump();
    EXPECT_GT(reply["jobId"].get<int>(), 0);
  }

  fs::path capture_;
  std::set<std::string> seen_;
  platform::Services services_;
};

SheetRequest passport_sheet(double paper_w, double paper_l, std::uint32_t copies, const char* color) {
  SheetRequest r;
  r.dataUrl = data_url(encode_jpeg(600, 800, [](auto, auto) { return kRed; }), "image/jpeg");
  r.paperWidthIn = paper_w;
  r.paperLengthIn = paper_l;
  r.photoWidthCm = 3.5;
  r.photoLengthCm = 4.5;
  r.copies = copies;
  r.marginCm = 1;
  r.borderIn = 0.5;
  r.colorMode = color;
  return r;
}

TEST_F(PdfQueue, SheetsComeOutOnTheirPaperWithTheRasterAt300PixelsPerInch) {
  const struct {
    const char* what;
    double paper_w, paper_l;
    std::uint32_t copies;
    double page_w_pt, page_l_pt;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> photo_cells;  // top-left corners, 300 ppi
  } cases[] = {
      {"A4 sheet of 20", 8.27, 11.69, 20, 595.28, 841.89, {{150, 150}, {1743, 150}, {150, 2746}, {1743, 2746}}},
      {"4 x 6 card", 4, 6, 8, 288, 432, {{150, 150}, {150, 799}}},
  };
  for (const auto& c : cases) {
    const Printed p = print_sheet_on("lumora-pdf", passport_sheet(c.paper_w, c.paper_l, c.copies, "Color"));
    EXPECT_EQ(p.pages, 1) << c.what;
    EXPECT_NEAR(p.width_pt, c.page_w_pt, 1) << c.what;
    EXPECT_NEAR(p.height_pt, c.page_l_pt, 1) << c.what;
    ASSERT_EQ(p.images.size(), 1u) << c.what;
    EXPECT_NEAR(p.images[0].x_ppi, 300, 1) << c.what;
    EXPECT_NEAR(p.images[0].y_ppi, 300, 1) << c.what;
    EXPECT_TRUE(p.has_option("print-color-mode=color")) << c.what << ":" << p.options;

    // Where the photos are on paper: each 3.5 × 4.5 cm cell (413 × 531 at
    // 300 ppi, the photo filling its height) red inside, white just outside.
    const ReadBack page = render(p);
    EXPECT_NEAR(page.image.width, c.page_w_pt / kPointsPerInch * 300, 2) << c.what;
    for (const auto& [x, y] : c.photo_cells) {
      EXPECT_TRUE(reddish(page.at(x + 206, y + 265))) << c.what << " cell " << x << "," << y;
      EXPECT_TRUE(reddish(page.at(x + 206, y + 4))) << c.what << " cell top " << x << "," << y;
      EXPECT_TRUE(reddish(page.at(x + 206, y + 526))) << c.what << " cell bottom " << x << "," << y;
      EXPECT_TRUE(whitish(page.at(x + 206, y - 4))) << c.what << " above " << x << "," << y;
      EXPECT_TRUE(whitish(page.at(x + 206, y + 535))) << c.what << " below " << x << "," << y;
    }
  }
}

TEST_F(PdfQueue, AGreyscaleSheetIsAGreyImageAndTheQueueIsToldItsOwnGreyChoice) {
  // The photo printer's grey is "Gray", which CUPS would pick from the colour
  // mode itself; the generic PDF printer's is "grayscale", which it would not.
  const struct {
    const char* queue;
    const char* grey_choice;
  } cases[] = {
      {"lumora-pdf", "ColorModel=Gray"},
      {"lumora-generic-pdf", "ColorModel=grayscale"},
  };
  for (const auto& c : cases) {
    if (std::string(c.queue) == "lumora-generic-pdf" &&
        !fs::exists("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd")) {
      continue;
    }
    // Letter, which both queues take.
    const Printed p = print_sheet_on(c.queue, passport_sheet(8.5, 11, 2, "Greyscale"));
    EXPECT_TRUE(p.has_option("print-color-mode=monochrome")) << c.queue << ":" << p.options;
    EXPECT_TRUE(p.has_option(c.grey_choice)) << c.queue << ":" << p.options;
    ASSERT_EQ(p.images.size(), 1u) << c.queue;
    EXPECT_EQ(p.images[0].color, "gray") << c.queue;
    EXPECT_NEAR(p.images[0].x_ppi, 300, 1) << c.queue;
    const Rgba photo = render(p).at(356, 415);
    EXPECT_EQ(photo.r, photo.g) << c.queue;
    EXPECT_EQ(photo.g, photo.b) << c.queue;
    EXPECT_LT(photo.r, 100) << c.queue;  // red's luma, 54
  }
  // A colour sheet stays a colour image, with the queue's colour mode.
  const Printed colour = print_sheet_on("lumora-pdf", passport_sheet(4, 6, 2, "Color"));
  ASSERT_EQ(colour.images.size(), 1u);
  EXPECT_EQ(colour.images[0].color, "rgb");
  EXPECT_FALSE(colour.has_option("ColorModel=Gray")) << colour.options;
}

TEST_F(PdfQueue, APrintedSheetIsFollowedToCompletedAndPrintersNameTheirPapers) {
  SheetRequest r = passport_sheet(4, 6, 2, "Color");
  r.printer = "lumora-pdf";
  auto reply = print_sheet(services_, r);
  ASSERT_TRUE(reply) << reply.error();
  expect_job_on(*reply, "lumora-pdf");
  next_job();
  // The device has its file; the scheduler says so in its own time.
  Json status = Json::object();
  for (int i = 0; i < 600 && status.value("state", "") != "completed"; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto asked = print_job_status(services_, "lumora-pdf", (*reply)["jobId"].get<std::int64_t>());
    ASSERT_TRUE(asked) << asked.error();
    status = *asked;
  }
  EXPECT_EQ(status["state"], "completed") << status.dump();
  EXPECT_TRUE(status["printerState"] == "idle" || status["printerState"] == "processing") << status.dump();
  EXPECT_EQ(status["printerReasons"], Json::array()) << status.dump();

  // Job numbers no print system gives are never "completed".
  for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-3}, std::int64_t{1} << 40}) {
    auto asked = print_job_status(services_, "lumora-pdf", id);
    ASSERT_TRUE(asked) << asked.error();
    EXPECT_EQ((*asked)["state"], "unknown") << id;
  }

  auto papers = printer_capabilities(services_, "lumora-pdf");
  ASSERT_TRUE(papers) << papers.error();
  EXPECT_EQ((*papers)["defaultPaper"], "na_letter_8.5x11in");
  EXPECT_EQ((*papers)["color"], true);
  bool four_by_six = false;
  for (const auto& p : (*papers)["papers"]) {
    if (p["name"] == "na_index-4x6_4x6in") {
      four_by_six = true;
      EXPECT_EQ(p["widthIn"], 4.0);
      EXPECT_EQ(p["lengthIn"], 6.0);
      EXPECT_FALSE(p["label"].get<std::string>().empty());
    }
  }
  EXPECT_TRUE(four_by_six) << papers->dump();
  auto missing = printer_capabilities(services_, "gone");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "The printer \"gone\" is not installed");
}

TEST_F(PdfQueue, ACroppedPassportCardWithCutGuides) {
  // A 6000 × 4000 camera photo: a red face on a light blue background inside
  // the 7:9 frame the operator chose, black everywhere outside it.
  const Crop frame{1740, 200, 2520, 3240};
  const Rgba background{150, 180, 220, 255}, face{200, 40, 40, 255}, outside{0, 0, 0, 255};
  SheetRequest r = passport_sheet(4, 6, 6, "Color");
  r.dataUrl = data_url(
      encode_jpeg(6000, 4000,
                  [&](std::uint32_t x, std::uint32_t y) {
                    if (x < frame.x || x >= frame.x + frame.width || y < frame.y || y >= frame.y + frame.height) {
                      return outside;
                    }
                    const double dx = x - 3000.0, dy = y - 1820.0;
                    return dx * dx + dy * dy < 800.0 * 800 ? face : background;
                  }),
      "image/jpeg");
  r.crop = frame;
  r.cutGuides = true;
  r.marginCm = 0.2;
  r.borderIn = 0.1;
  const Printed p = print_sheet_on("lumora-pdf", r);
  ASSERT_EQ(p.images.size(), 1u);
  EXPECT_NEAR(p.images[0].x_ppi, 300, 1);
  const ReadBack page = render(p);
  ASSERT_EQ(page.image.width, 1200u);
  ASSERT_EQ(page.image.height, 1800u);
  const auto is = [](Rgba got, Rgba want) {
    return std::abs(got.r - want.r) <= 24 && std::abs(got.g - want.g) <= 24 && std::abs(got.b - want.b) <= 24;
  };
  // The raster the printer receives, pixel for pixel: six cells of 413 × 531
  // (3.5 × 4.5 cm at 300 ppi) from 30, 24 apart, each filled to its edges by
  // the frame alone (the face in the middle, background at the corners), and
  // a guide in the pixel just outside each edge, through the gaps and the
  // border, white between them.
  const ReadBack raster = embedded_raster(p);
  ASSERT_EQ(raster.image.width, 1200u);
  const Rgba guide{200, 200, 200, 255};
  for (const std::uint32_t x : {30u, 467u}) {
    for (const std::uint32_t y : {30u, 585u, 1140u}) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_TRUE(is(page.at(x + 206, y + 265), face));
      EXPECT_TRUE(is(raster.at(x + 206, y + 265), face));
      for (const auto& [cx, cy] : {std::pair{x, y}, {x + 412, y}, {x, y + 530}, {x + 412, y + 530}}) {
        EXPECT_TRUE(is(raster.at(cx, cy), background)) << cx << "," << cy;
      }
      for (const auto& [gx, gy] : {std::pair{x - 1, y + 100},
                                   {x + 413, y + 100},
                                   {x + 100, y - 1},
                                   {x + 100, y + 531},
                                   {x - 1, 5u},
                                   {5u, y + 531}}) {
        EXPECT_EQ(raster.at(gx, gy), guide) << gx << "," << gy;
      }
      EXPECT_EQ(raster.at(x + 100, y - 2), (Rgba{255, 255, 255, 255}));
      EXPECT_TRUE(whitish(page.at(x + 100, y - 8)));
    }
  }
  EXPECT_TRUE(whitish(page.at(455, 300)));
  EXPECT_TRUE(whitish(page.at(1000, 1700)));
  EXPECT_EQ(raster.at(455, 300), (Rgba{255, 255, 255, 255}));
}

TEST_F(PdfQueue, ALandscapeSheetIsTurnedOntoItsPaperNotShrunk) {
  const Printed p = print_sheet_on("lumora-pdf", passport_sheet(6, 4, 6, "Color"));
  EXPECT_TRUE(p.has_option("orientation-requested=4")) << p.options;
  EXPECT_NEAR(p.width_pt, 288, 1);
  EXPECT_NEAR(p.height_pt, 432, 1);
  ASSERT_EQ(p.images.size(), 1u);
  EXPECT_EQ(p.images[0].width, 1800);
  EXPECT_EQ(p.images[0].height, 1200);
  EXPECT_NEAR(p.images[0].x_ppi, 300, 1);
}

TEST_F(PdfQueue, AQueueWithoutThePaperStillPrintsAtTheSameScale) {
  // The generic PDF printer lists no 4 × 6 paper: the job goes to its default
  // paper, unscaled, and the command does not fail.
  if (!fs::exists("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd")) GTEST_SKIP() << "no generic PDF driver";
  const Printed p = print_sheet_on("lumora-generic-pdf", passport_sheet(4, 6, 2, "Color"));
  EXPECT_EQ(p.pages, 1);
  EXPECT_NEAR(p.width_pt, 612, 1);
  ASSERT_EQ(p.images.size(), 1u);
  EXPECT_NEAR(p.images[0].x_ppi, 300, 1);
  EXPECT_EQ(p.images[0].width, 1200);
}

TEST_F(PdfQueue, AQrCodePrintsThreeInchesWide) {
  const Bytes code = rgba_png(33, 33, [](std::uint32_t x, std::uint32_t y) {
    return (x / 3 + y / 3) % 2 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
  });
  auto done = print_qr(services_, data_url(code), "lumora-pdf");
  ASSERT_TRUE(done) << done.error();
  expect_job_on(*done, "lumora-pdf");
  const Printed p = next_job();
  EXPECT_EQ(p.pages, 1);
  ASSERT_EQ(p.images.size(), 1u);
  EXPECT_EQ(p.images[0].width, 900);
  EXPECT_NEAR(p.images[0].x_ppi, 300, 1);  // 900 pixels: 3 inches
  EXPECT_NEAR(p.images[0].y_ppi, 300, 1);
}

// A one-page PDF of `w` × `h` points with a black square in its centre.
std::string small_pdf(int w, int h) {
  const std::string content =
      "0 0 0 rg " + std::to_string(w / 2 - 36) + " " + std::to_string(h / 2 - 36) + " 72 72 re f\n";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
          "] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

TEST_F(PdfQueue, ADocumentPrintsOnTheChosenPaperInTheChosenColour) {
  // A Letter document, the shop's A4 paper chosen in the dialog, greyscale.
  online::testing::TestServer server(online::testing::reply(200, small_pdf(612, 792), "application/pdf"));
  platform::Services services = server.services();
  services.settings.printBackend = "cups";
  services.print_services = services_.print_services;
  online::DocumentPrintRequest r;
  r.token = "tok";
  r.orderId = "o-1";
  r.documentId = "d-1";
  r.documentType = "pdf";
  r.printCode = "A1010";
  r.printer = "lumora-pdf";
  r.colorMode = "Greyscale";
  r.paperWidthIn = 8.27;
  r.paperLengthIn = 11.69;
  auto done = online::print_document(services, r);
  ASSERT_TRUE(done) << done.error();
  expect_job_on(*done, "lumora-pdf");
  const Printed p = next_job();
  EXPECT_EQ(p.pages, 1);
  EXPECT_NEAR(p.width_pt, 595.28, 1);
  EXPECT_NEAR(p.height_pt, 841.89, 1);
  EXPECT_TRUE(p.has_option("print-color-mode=monochrome")) << p.options;
  EXPECT_TRUE(p.has_option("print-scaling=fit")) << p.options;
  // Fitted: the Letter page shrinks to A4's width, so the 1-inch square in
  // its middle is drawn a little smaller than 300 pixels, in the middle.
  const ReadBack page = render(p);
  EXPECT_LT(page.at(1240, 1754).r, 60);
  std::uint32_t x = 1240;
  while (x < page.image.width && page.at(x, 1754).r < 128) ++x;
  const double half_square = x - 1240.0;
  EXPECT_NEAR(half_square, 150 * 595.28 / 612, 4);
}

}  // namespace
}  // namespace lumora::printing
