// print_document: download, the file it writes, and the print route it takes.
#include "online/document.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "online/commands.hpp"
#include "support/fakes.hpp"
#include "test_server.hpp"

namespace lumora::online {
namespace {

using testing::TestServer;

namespace fs = std::filesystem;

// Each test gets its own temporary folder, so the files it finds are its own.
class PrintDocument : public ::testing::Test {
 protected:
  // The order matters: temp_directory_path reads TMPDIR itself, so tmp_ is worked out before the
  // variable is pointed at it.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name keeps tests apart, and the process id keeps two runs of the binary on one
    // machine apart.
    tmp_ =
        fs::temp_directory_path() / (std::string("lumora-doc-test-") + info->name() + "-" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id would put extra entries into files().
    fs::remove_all(tmp_);
    fs::create_directories(tmp_);
    const char* old = std::getenv("TMPDIR");
    // nullopt means the variable was not set at all, which TearDown must tell apart from a
    // variable set to an empty text.
    oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    services_ = server_.services();
    lumora::testing::use_fake_printer(services_, printer_);
  }
  // TMPDIR belongs to the whole process, so it is put back before the folder goes. Otherwise the
  // next SetUp would ask for a temporary folder that no longer exists.
  void TearDown() override {
    if (oldTmp_) {
      ::setenv("TMPDIR", oldTmp_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    fs::remove_all(tmp_);
  }

  // Fills in a complete request, so that a test names only the identifier and type it is about.
  // "Greyscale" is the spelling the route test expects to arrive as ColorMode::Monochrome.
  DocumentPrintRequest request(std::string documentId, std::string type) const {
    DocumentPrintRequest r;
    r.token = "tok";
    r.orderId = "o-1";
    r.documentId = std::move(documentId);
    r.documentType = std::move(type);
    r.printCode = "A1010";
    r.printer = "Counter Laser";
    r.colorMode = "Greyscale";
    r.paperWidthIn = 8.27;
    r.paperLengthIn = 11.69;
    return r;
  }

  // Lists the direct entries of tmp_ without descending, so a subfolder counts as one entry.
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(tmp_)) out.push_back(e.path());
    return out;
  }

  // Part of each expected file name: with process 4312, document d-77 of type pdf becomes
  // lumora-doc-4312-d-77.pdf.
  std::string pid_ = std::to_string(::getpid());
  fs::path tmp_;
  std::optional<std::string> oldTmp_;
  // The explicit length keeps the zero byte in the middle, where a plain C string would end. It
  // counts the 17 written characters and the literal's closing zero, so the body is 18 bytes.
  TestServer server_{testing::reply(200, std::string("%PDF-1.4\n\0\xFF bytes", 18), "application/octet-stream")};
  platform::Services services_;
  std::shared_ptr<lumora::testing::FakePrinter> printer_ = std::make_shared<lumora::testing::FakePrinter>();
};

// The table fixes that the type is compared without regard to case but is not trimmed: "PNG" is an
// image, while "png " goes the document route and keeps its blank in the file name. A type that is
// empty or only blanks becomes "bin". Lowercasing reaches beyond ASCII, as the accented letter in
// the last row shows.
TEST_F(PrintDocument, PicksTheRouteAndFileNameByType) {
  const struct {
    std::string type;
    std::string route;
    std::string extension;
  } cases[] = {
      {"PNG", "image", "png"},      {"jpg", "image", "jpg"},
      {"JPEG", "image", "jpeg"},    {"bmp", "image", "bmp"},
      {"Gif", "image", "gif"},      {"pdf", "document", "pdf"},
      {"tif", "document", "tif"},   {"webp", "document", "webp"},
      {"", "document", "bin"},      {"   ", "document", "bin"},
      {"\t", "document", "bin"},    {" PDF ", "document", " pdf "},
      {"png ", "document", "png "}, {"D\xC3\x89J", "document", "d\xC3\xA9j"},
  };
  for (const auto& c : cases) {
    // The one fake printer serves all rows, so calls from the row before must go or the size
    // checks below would count them.
    printer_->clear();
    auto r = print_document(services_, request("d-77", c.type));
    ASSERT_TRUE(r.ok()) << c.type << ": " << r.error();
    EXPECT_TRUE(r->is_null());
    const bool image = c.route == "image";
    // One call on the expected route and none on the other also catches a job that is sent down
    // both.
    ASSERT_EQ((image ? printer_->images : printer_->documents).size(), 1u) << c.type;
    EXPECT_TRUE((image ? printer_->documents : printer_->images).empty()) << c.type;
    const auto& call = (image ? printer_->images : printer_->documents)[0];
    EXPECT_EQ(call.path, tmp_ / ("lumora-doc-" + pid_ + "-d-77." + c.extension)) << c.type;
    EXPECT_EQ(call.printer, "Counter Laser");
    EXPECT_EQ(call.bytes, std::string("%PDF-1.4\n\0\xFF bytes", 18)) << c.type;
    // The dialog's paper and colour travel with the job; images keep their
    // natural size when they fit, documents are fitted to the paper.
    EXPECT_EQ(call.options.paperWidthIn, 8.27) << c.type;
    EXPECT_EQ(call.options.paperLengthIn, 11.69) << c.type;
    EXPECT_EQ(call.options.color, platform::ColorMode::Monochrome) << c.type;
    EXPECT_EQ(call.options.scaling, c.route == "image" ? platform::Scaling::AutoFit : platform::Scaling::Fit) << c.type;
  }
  auto colour = request("d-77", "pdf");
  colour.colorMode = "Color";
  printer_->clear();
  ASSERT_TRUE(print_document(services_, colour).ok());
  ASSERT_EQ(printer_->documents.size(), 1u);
  EXPECT_EQ(printer_->documents[0].options.color, platform::ColorMode::Color);
  // The server kept the requests of all rows. They ask for the same document, so looking at the
  // first is enough.
  const auto got = server_.received();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].target, "/print-orders/orders/o-1/documents/d-77?printCode=A1010");
  EXPECT_EQ(got[0].headers.find("Authorization")->second, "Bearer tok");
}

// Each forbidden character turns into one underscore, and so does the two-byte control character
// U+0085: "c1\xC2\x85x" gives "c1_x". Dots may stay, because the fixed prefix and the extension
// make even ".." an ordinary name ending in "-...pdf".
TEST_F(PrintDocument, HostileDocumentIdsStayInTheTemporaryFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"..\\..\\evil", ".._.._evil"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
      {"line\nbreak\x01\x7F", "line_break__"},
      {"c1\xC2\x85x", "c1_x"},
      {"..", ".."},
  };
  for (const auto& [id, safe] : cases) {
    printer_->clear();
    auto r = print_document(services_, request(id, "pdf"));
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(printer_->documents.size(), 1u);
    EXPECT_EQ(printer_->documents[0].path, tmp_ / ("lumora-doc-" + pid_ + "-" + safe + ".pdf"));
    EXPECT_EQ(printer_->documents[0].path.parent_path(), tmp_);
  }
  // The identifier still reaches the service as one path segment.
  EXPECT_EQ(server_.received().at(0).target, "/print-orders/orders/o-1/documents/..%5C..%5Cevil?printCode=A1010");
}

// A slash left in the type would make the last part of the name a path into a subfolder.
TEST_F(PrintDocument, TheTypeIsMadeFileNameSafeToo) {
  auto r = print_document(services_, request("d", "p/d\\f"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(printer_->documents.at(0).path, tmp_ / ("lumora-doc-" + pid_ + "-d.p_d_f"));
}

// The bodies are sent as PDF, so code that ignored the status would leave a file or a print call
// behind. Both are checked once after the loop, which covers all three statuses.
TEST_F(PrintDocument, AFailureStatusWritesNoFileAndPrintsNothing) {
  const std::pair<int, std::string> cases[] = {
      {404, "Failed to fetch document (status 404 Not Found)"},
      {401, "Failed to fetch document (status 401 Unauthorized)"},
      {500, "Failed to fetch document (status 500 Internal Server Error)"},
  };
  for (const auto& [status, text] : cases) {
    server_.answer(testing::reply(status, "%PDF-not-for-you", "application/pdf"));
    auto r = print_document(services_, request("d-77", "pdf"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), text);
  }
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(printer_->documents.empty() && printer_->images.empty());
}

// The second body has 5 bytes against 18 before it, so a file that was overwritten without being
// cut would still show the old tail.
TEST_F(PrintDocument, ALaterDownloadReplacesTheFile) {
  ASSERT_TRUE(print_document(services_, request("d-1", "pdf")).ok());
  server_.answer(testing::reply(200, "short", "application/pdf"));
  ASSERT_TRUE(print_document(services_, request("d-1", "pdf")).ok());
  ASSERT_EQ(printer_->documents.size(), 2u);
  EXPECT_EQ(printer_->documents[1].bytes, "short");
  EXPECT_EQ(files().size(), 1u) << "the file stays for the next print of the same document";
}

TEST_F(PrintDocument, AFileThatCannotBeWrittenGivesTheSystemsDescription) {
  // A folder already holding the file's exact name makes opening it for writing fail with EISDIR.
  // Unlike removed write permission, this also works when the tests run as root.
  fs::create_directories(tmp_ / ("lumora-doc-" + pid_ + "-d-9.pdf"));
  auto r = print_document(services_, request("d-9", "pdf"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), std::generic_category().message(EISDIR));
  EXPECT_TRUE(printer_->documents.empty() && printer_->images.empty());
}

TEST_F(PrintDocument, APrintProgramThatCannotStartFailsTheCommand) {
  // The download succeeds here, so the error can only come from the printer, and it must reach the
  // caller unchanged.
  printer_->failure = "No such file or directory";
  auto r = print_document(services_, request("d-1", "png"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory");
}

}  // namespace
}  // namespace lumora::online
