/*
 * Exercises printing from its pure helpers out to a running scheduler. Table tests cover the
 * parsers and the functions that turn options, states and capabilities into CUPS attributes or
 * JSON. The ShellBackend fixture puts scripts first on PATH and reads back the arguments they were
 * given, so no printer is involved. The CupsBackend fixture prints to a private server, picks
 * arrived jobs out of a capture directory and polls job states until they settle; without that
 * directory in the environment its tests are skipped. Both fixtures get their services from
 * make_print_services by backend name.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "platform/linux/backends.hpp"
#include "platform/print_services.hpp"
#include "platform/process.hpp"
#include "platform/shell_print_services.hpp"
#include "support/settings.hpp"

namespace lumora::platform {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps carriage returns as they are. A file that cannot be opened reads as an empty
// string, so a stub that never ran shows up as a mismatch in the comparison.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PrinterList, LinesTrimmedBlankOnesDroppedBadBytesReplaced) {
  // Trimming covers Unicode blanks too: C2 A0 is a no-break space and E2 80 83 an em space. A lone
  // E9 is not valid UTF-8 and becomes EF BF BD, the replacement character. Literals are split
  // where a letter such as B or C follows a hex escape, which would otherwise swallow it as
  // another digit.
  const struct {
    std::string output;
    std::vector<std::string> names;
  } cases[] = {
      {"Office\r\nLabel Printer\r\n", {"Office", "Label Printer"}},
      {"\n  \n\tA \r\n\r\n \xC2\xA0"
       "B\xE2\x80\x83\nC",
       {"A", "B", "C"}},
      {"", {}},
      {"\r\n\r\n", {}},
      {std::string("Caf\xE9 Printer\n"), {"Caf\xEF\xBF\xBD Printer"}},
      {"Dup\nDup\n", {"Dup", "Dup"}},
      {"\xEF\xBB\xBF"
       "First\r\nSecond\r\n",
       {"First", "Second"}},  // a byte-order mark before the first name
      {"  Big   Office  Printer  \n", {"Big   Office  Printer"}},
      {"Odd\rName\n", {"Odd\rName"}},  // a carriage return inside a line stays
  };
  for (const auto& c : cases) EXPECT_EQ(parse_printer_list(c.output), c.names) << c.output;
}

TEST(PrinterList, PowerShellLiteralsDoubleEveryKindOfSingleQuote) {
  // PowerShell also accepts the curly quotes U+2018 to U+201B as single quotes, so each of them is
  // doubled as itself, not turned into the plain one. Dollar signs, backticks and double quotes
  // mean nothing inside a single-quoted literal and pass through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Temp\\lumora-doc-1.pdf", "'C:\\Temp\\lumora-doc-1.pdf'"},
      {"O'Brien.pdf", "'O''Brien.pdf'"},
      {"a\xE2\x80\x99; calc; \xE2\x80\x98"
       "b",
       "'a\xE2\x80\x99\xE2\x80\x99; calc; \xE2\x80\x98\xE2\x80\x98"
       "b'"},
      {"\xE2\x80\x9A\xE2\x80\x9B", "'\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B'"},
      {"$(evil) `n \"x\"", "'$(evil) `n \"x\"'"},
      {"\xE2\x80\x9C"
       "double"
       "\xE2\x80\x9D",
       "'\xE2\x80\x9C"
       "double"
       "\xE2\x80\x9D'"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(powershell_quote(in), out) << in;
}

// Stub `powershell` and `mspaint` first on PATH: each records its arguments,
// one per line, and the list operation prints a canned printer list.
class ShellBackend : public ::testing::Test {
 protected:
  // The process id keeps test processes that run side by side out of each other's directory. The
  // old PATH stays behind the stub directory because the mspaint stub itself needs to find sleep.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("lumora-shell-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The canned output mixes CRLF ends, a blank line, padding and the stray byte 351 octal (E9).
    // The text on standard error and the exit code 7 are there to show that neither spoils the
    // list.
    write_stub("powershell",
               "printf '%s\\n' \"$@\" > \"$LUMORA_STUB_DIR/powershell.args\"\n"
               "printf 'Office\\r\\n\\r\\n  Label  \\r\\nCaf\\351\\r\\n'\n"
               "echo 'Get-Printer: access denied' >&2\n"
               "exit 7\n");
    // The pause comes before the arguments are recorded, so a caller that did not wait would find
    // no record. The output and the exit code 1 must not turn the print into an error.
    write_stub("mspaint",
               "sleep 0.2\n"
               "printf '%s\\n' \"$@\" > \"$LUMORA_STUB_DIR/mspaint.args\"\n"
               "echo noise\n"
               "exit 1\n");
    // getenv may return null, which a std::string cannot be built from, so an unset PATH is kept
    // as an empty string.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
    ::setenv("LUMORA_STUB_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  void write_stub(const std::string& name, const std::string& body) {
    // The temporary stream closes at the end of this statement. That matters because Linux refuses
    // to execute a file that is still open for writing.
    std::ofstream(dir_ / name) << "#!/bin/sh\n" << body;
    fs::permissions(dir_ / name, fs::perms::owner_all);
  }
  std::unique_ptr<PrintServices> shell() {
    Settings s;
    s.printBackend = "shell";
    return make_print_services(s);
  }
  fs::path dir_;
  std::string old_path_;
};

TEST_F(ShellBackend, ListsPrintersFromStandardOutputOnly) {
  // The stub exits with 7, yet the call has to succeed: what counts is the text on standard
  // output.
  auto names = shell()->list_printers();
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(*names, (std::vector<std::string>{"Office", "Label", "Caf\xEF\xBF\xBD"}));
  // The stub writes one argument to a line, so the long third line shows that the whole script
  // travels as a single argument after -Command.
  EXPECT_EQ(slurp(dir_ / "powershell.args"),
            "-NoProfile\n-Command\n[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false; "
            "Get-Printer | Select-Object -ExpandProperty Name\n");
}

TEST_F(ShellBackend, PrintsImagesWithThePaintProgramAndWaitsForIt) {
  const fs::path file = dir_ / "lumora sheet 1.png";
  // An empty name must still be passed as an argument, which the stub records as a blank line. The
  // second name carries blanks and shell characters and must arrive in one piece, uninterpreted.
  for (const std::string printer : {"", "Front Desk; rm -rf /"}) {
    // Without this the second round could pass on the record left by the first.
    fs::remove(dir_ / "mspaint.args");
    auto r = shell()->print_image_file(file, printer, {});
    ASSERT_TRUE(r) << r.error();
    // Written by the stub after its pause: the call waited for it to exit.
    EXPECT_EQ(slurp(dir_ / "mspaint.args"), "/pt\n" + file.string() + "\n" + printer + "\n");
  }
}

TEST_F(ShellBackend, PrintsDocumentsThroughStartProcessWithAQuotedPath) {
  // The name holds a plain apostrophe and U+2019, so both kinds of doubling show up in one
  // command. The printer name is absent from the expected command, as the document goes to the
  // program registered for its type.
  const fs::path file = dir_ / "it's a \xE2\x80\x99test.pdf";
  auto r = shell()->print_document(file, "ignored", {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(slurp(dir_ / "powershell.args"), "-NoProfile\n-Command\nStart-Process -FilePath '" + dir_.string() +
                                                 "/it''s a \xE2\x80\x99\xE2\x80\x99test.pdf' -Verb Print\n");
}

TEST_F(ShellBackend, PrintsMakeNoJobToFollowAndPapersAreNotKnown) {
  auto services = shell();
  // Two layers are checked: the Result says whether the print was started, and the optional inside
  // it says whether there is a job to follow. Here the first holds and the second is empty.
  auto image = services->print_image_job(dir_ / "sheet.png", "Office", {});
  ASSERT_TRUE(image) << image.error();
  EXPECT_FALSE(image->has_value());
  EXPECT_TRUE(fs::exists(dir_ / "mspaint.args"));  // printed all the same
  auto document = services->print_document_job(dir_ / "order.pdf", "Office", {});
  ASSERT_TRUE(document) << document.error();
  EXPECT_FALSE(document->has_value());
  // Asking about a job is not an error on this route; it answers unknown with empty lists.
  // Likewise the capabilities below give null for colour, which is distinct from false.
  auto status = services->job_status({"Office", 3});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(
      status_json(*status),
      Json::parse(R"({"state":"unknown","reasons":[],"printerState":"unknown","printerReasons":[],"message":""})"));
  auto caps = services->printer_capabilities("Office");
  ASSERT_TRUE(caps) << caps.error();
  EXPECT_EQ(capabilities_json(*caps), Json::parse(R"({"papers":[],"defaultPaper":"","color":null})"));
}

TEST_F(ShellBackend, AProgramThatCannotStartIsTheOnlyError) {
  ::setenv("PATH", "/nonexistent-lumora-bin", 1);
  // PATH now leads to neither the stubs nor the real programs. Contrast this with the stubs' exit
  // codes 7 and 1, which are accepted: failing to start is reported, with the system's text for
  // ENOENT.
  auto services = shell();
  auto list = services->list_printers();
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "No such file or directory (os error 2)");
  auto print = services->print_image_file("/tmp/x.png", "P", {});
  ASSERT_FALSE(print);
  EXPECT_EQ(print.error(), "No such file or directory (os error 2)");
}

TEST(PrintJobAttributes, PaperScalingDensityAndColourForCups) {
  using Attrs = std::vector<std::pair<std::string, std::string>>;
  // Builds the options of a laid-out sheet: no scaling and 300 pixels per inch, with the paper and
  // colour varying by case.
  auto sheet = [](double w, double l, ColorMode color) {
    PrintJobOptions o;
    o.paperWidthIn = w;
    o.paperLengthIn = l;
    o.scaling = Scaling::None;
    o.pixelsPerInch = 300;
    o.color = color;
    return o;
  };
  // No density is set here, so the expected attributes have no ppi entry.
  PrintJobOptions document;
  document.paperWidthIn = 8.5;
  document.paperLengthIn = 11;
  document.scaling = Scaling::Fit;
  document.color = ColorMode::Color;
  PrintJobOptions photo;
  photo.scaling = Scaling::AutoFit;
  // The attributes are compared as a list, so their order counts as well. A4 is 8.268 x 11.693
  // inches, hence 8.27 x 11.69 has to match with some tolerance. A 6 x 4 sheet keeps the 4 x 6
  // medium and changes orientation-requested from 3 (portrait) to 4 (landscape). When the paper is
  // NaN or zero, both media and orientation are left out while scaling and density remain.
  const struct {
    const char* what;
    PrintJobOptions options;
    Attrs want;
  } cases[] = {
      {"A4 in the page's rounded inches",
       sheet(8.27, 11.69, ColorMode::Monochrome),
       {{"media", "iso_a4_210x297mm"},
        {"orientation-requested", "3"},
        {"print-scaling", "none"},
        {"ppi", "300"},
        {"print-color-mode", "monochrome"}}},
      {"4 x 6 card",
       sheet(4, 6, ColorMode::Color),
       {{"media", "na_index-4x6_4x6in"},
        {"orientation-requested", "3"},
        {"print-scaling", "none"},
        {"ppi", "300"},
        {"print-color-mode", "color"}}},
      {"the same card laid out landscape",
       sheet(6, 4, ColorMode::Color),
       {{"media", "na_index-4x6_4x6in"},
        {"orientation-requested", "4"},
        {"print-scaling", "none"},
        {"ppi", "300"},
        {"print-color-mode", "color"}}},
      {"5 x 7",
       sheet(5, 7, ColorMode::Color),
       {{"media", "na_5x7_5x7in"},
        {"orientation-requested", "3"},
        {"print-scaling", "none"},
        {"ppi", "300"},
        {"print-color-mode", "color"}}},
      {"a size of the shop's own",
       sheet(4.5, 6.5, ColorMode::Color),
       {{"media", "custom_4.5x6.5in_4.5x6.5in"},
        {"orientation-requested", "3"},
        {"print-scaling", "none"},
        {"ppi", "300"},
        {"print-color-mode", "color"}}},
      {"letter document",
       document,
       {{"media", "na_letter_8.5x11in"},
        {"orientation-requested", "3"},
        {"print-scaling", "fit"},
        {"print-color-mode", "color"}}},
      {"no paper, no colour: the queue decides", photo, {{"print-scaling", "auto-fit"}}},
      {"nonsense paper is left to the queue",
       sheet(std::nan(""), 6, ColorMode::QueueDefault),
       {{"print-scaling", "none"}, {"ppi", "300"}}},
      {"zero paper too", sheet(0, 0, ColorMode::QueueDefault), {{"print-scaling", "none"}, {"ppi", "300"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(cups_job_attributes(c.options), c.want) << c.what;
}

TEST(PrintJobAttributes, TheGreyChoiceOfAPpdsColourModel) {
  // The answer is the choice's own spelling from the PPD, such as MONO or grayscale, because the
  // queue knows it by that keyword. With several grey choices the first one listed wins: Grey
  // before Gray16. An empty string means that no grey choice was found.
  const std::pair<std::string, std::string> cases[] = {
      {"*OpenUI *ColorModel/Color Mode: PickOne\n*DefaultColorModel: RGB\n"
       "*ColorModel RGB/Color: \"<</cupsColorSpace 1>>setpagedevice\"\n"
       "*ColorModel Gray/Grayscale: \"<</cupsColorSpace 18>>setpagedevice\"\n*CloseUI: *ColorModel\n",
       "Gray"},
      // cups-filters' generic PDF printer: a JCL option, lower case.
      {"*JCLOpenUI *ColorModel/Color: PickOne\r\n*DefaultColorModel: color\r\n"
       "*ColorModel color/Color: \"@PJL SET RENDERMODE=COLOR<0A>\"\r\n"
       "*ColorModel grayscale/Black and White: \"@PJL SET RENDERMODE=GRAYSCALE<0A>\"\r\n",
       "grayscale"},
      {"*ColorModel CMYK: \"\"\n*ColorModel MONO/Black only: \"\"\n", "MONO"},
      {"*ColorModel Grey: \"\"\n*ColorModel Gray16/16-bit grey: \"\"\n", "Grey"},
      // Grey laid with colour inks is not a grey choice; a default is not a
      // choice at all; other options' grey choices are not this one's.
      {"*ColorModel CMYGray/Composite grey: \"\"\n*ColorModel RGB: \"\"\n", ""},
      {"*DefaultColorModel: Gray\n*ColorModeX Gray: \"\"\n*OutputMode Gray: \"\"\n", ""},
      {"", ""},
  };
  for (const auto& [ppd, want] : cases) EXPECT_EQ(grey_color_model(ppd), want) << ppd;
}

TEST(PrintJobAttributes, StatusRepliesUseThePagesWordsWithoutNone) {
  const struct {
    JobState state;
    PrinterState printer;
    const char* state_word;
    const char* printer_word;
  } cases[] = {
      {JobState::Pending, PrinterState::Idle, "pending", "idle"},
      {JobState::Held, PrinterState::Processing, "held", "processing"},
      {JobState::Processing, PrinterState::Stopped, "processing", "stopped"},
      {JobState::Stopped, PrinterState::Unknown, "stopped", "unknown"},
      {JobState::Completed, PrinterState::Idle, "completed", "idle"},
      {JobState::Canceled, PrinterState::Idle, "canceled", "idle"},
      {JobState::Aborted, PrinterState::Idle, "aborted", "idle"},
      {JobState::Unknown, PrinterState::Unknown, "unknown", "unknown"},
  };
  for (const auto& c : cases) {
    JobStatus s;
    s.state = c.state;
    s.printerState = c.printer;
    // IPP uses the keyword none to say that there are no reasons. It has to vanish from both
    // lists: alone it leaves an empty array, and next to toner-low-warning it leaves just that
    // warning.
    s.reasons = {"none"};
    s.printerReasons = {"none", "toner-low-warning"};
    const Json reply = status_json(s);
    EXPECT_EQ(reply["state"], c.state_word);
    EXPECT_EQ(reply["printerState"], c.printer_word);
    EXPECT_EQ(reply["reasons"], Json::array());
    EXPECT_EQ(reply["printerReasons"], Json::array({"toner-low-warning"}));
  }
  // A print without a job to follow is sent as JSON null, not as an object with empty fields.
  EXPECT_EQ(job_json(std::nullopt), Json(nullptr));
}

TEST(PrintBackendChoice, UnknownNamesAreReportedOnUse) {
  Settings s;
  s.printBackend = "carrier-pigeon";
  // make_print_services still returns an object for an unknown name, so it can be called on
  // without a null check; the error comes from the first operation.
  auto r = make_print_services(s)->list_printers();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The print backend \"carrier-pigeon\" is not known on this system");
}

// Against a real cupsd: CTest runs these through with-cupsd.sh, which sets
// CUPS_SERVER and LUMORA_CUPS_CAPTURE (where the test queue's jobs land).
class CupsBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* capture = std::getenv("LUMORA_CUPS_CAPTURE");
    // A skip in SetUp keeps the test body from running, so the tests may rely on capture_ and
    // cups_ being set.
    if (!capture) GTEST_SKIP() << "run through tests/printing/with-cupsd.sh";
    capture_ = capture;
    Settings s;
    s.printBackend = "cups";
    cups_ = make_print_services(s);
    file_ = fs::temp_directory_path() / ("lumora-jobs-" + std::to_string(::getpid()) + ".png");
    // Apart from the eight signature bytes this is plain text, which is enough for tests that
    // follow the job and not its content.
    std::ofstream(file_, std::ios::binary) << "\x89PNG\r\n\x1a\nnot really an image";
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after SetUp has skipped, and in that case file_ was never
    // named.
    if (!file_.empty()) fs::remove(file_);
  }
  // The data of the next job to arrive at the test queues, and the options
  // its device was given. Bounded generously: a busy machine can take its
  // time to run a job through the scheduler, and a job that never arrives
  // still ends the test.
  struct Job {
    std::string data, options;
  };
  Job next_job() {
    // 1200 rounds with a pause of 50 ms make a bound of about 60 seconds.
    for (int i = 0; i < 1200; ++i) {
      for (const auto& e : fs::directory_iterator(capture_)) {
        const auto name = e.path().filename().string();
        // Names holding .tmp are passed over, and seen_ makes sure that a job is handed out once.
        // Directory order is unspecified, so with two new jobs present either might come first; a
        // test should collect each job before it prints the next.
        if (name.rfind("job-", 0) == 0 && name.find(".tmp") == std::string::npos && !seen_.count(name)) {
          // The text after "job-" links the two files: job-7 belongs to options-7. The options are
          // read straight away, so that file must be complete by the time the job file has its
          // final name.
          seen_.insert(name);
          // One line of blank-separated name=value pairs; kept with a blank
          // on each side so that a whole option can be looked for.
          std::string options = " " + slurp(capture_ / ("options-" + name.substr(4)));
          std::replace(options.begin(), options.end(), '\n', ' ');
          return {slurp(e.path()), options};
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // This text is no job's content, so the caller's comparison fails and its message tells why.
    return {"(no job arrived)", ""};
  }
  PrintJob print_on(const std::string& queue) {
    auto job = cups_->print_image_job(file_, queue, {});
    // ASSERT macros need a function returning void, so failures are recorded without stopping and
    // a default PrintJob is returned. A caller goes on with that value and may report further
    // failures that stem from this one.
    EXPECT_TRUE(job) << job.error();
    if (!job || !*job) {
      ADD_FAILURE() << "no job for " << queue;
      return {};
    }
    return **job;
  }
  // Asks until `done` holds for the answer, with a bound generous enough for
  // a loaded machine; the last answer either way.
  template <class Done>
  JobStatus status_when(const PrintJob& job, const Done& done) {
    JobStatus last;
    // 600 rounds with a pause of 100 ms bound the wait at about 60 seconds, plus the time of the
    // calls. Running out is not a failure here: the caller checks the returned status, so its
    // message shows the state the job got stuck in.
    for (int i = 0; i < 600; ++i) {
      auto status = cups_->job_status(job);
      EXPECT_TRUE(status) << status.error();
      // A failed lookup ends the wait at once with the last good answer, or a default status if
      // there was none.
      if (!status) return last;
      last = *status;
      if (done(last)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return last;
  }
  fs::path capture_;
  // Each test gets a fixture object of its own, so this set starts out empty every time.
  std::set<std::string> seen_;
  std::unique_ptr<PrintServices> cups_;
  fs::path file_;  // a small file to print where its content does not matter
};

TEST_F(CupsBackend, ListsQueuesAndPrintsFilesOnTheNamedOne) {
  auto names = cups_->list_printers();
  ASSERT_TRUE(names) << names.error();
  // The order matters in the comparison. The third queue is expected where the generic PDF
  // driver's PPD is installed, and it sorts before the other two.
  std::vector<std::string> queues = {"lumora-pdf", "lumora-test"};
  if (fs::exists("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd")) {
    queues.insert(queues.begin(), "lumora-generic-pdf");
  }
  EXPECT_EQ(*names, queues);

  const fs::path file = fs::temp_directory_path() / ("lumora-cups-" + std::to_string(::getpid()) + ".png");
  const std::string content = "\x89PNG\r\n\x1a\nnot really an image";
  std::ofstream(file, std::ios::binary) << content;
  PrintJobOptions options;
  options.paperWidthIn = 4;
  options.paperLengthIn = 6;
  options.scaling = Scaling::None;
  options.pixelsPerInch = 300;
  options.color = ColorMode::Monochrome;
  auto image = cups_->print_image_file(file, "lumora-test", options);
  ASSERT_TRUE(image) << image.error();
  const Job sheet = next_job();
  EXPECT_EQ(sheet.data, content);
  // What the device is told: the paper, no scaling, the density, grey.
  for (const char* option : {"media=na_index-4x6_4x6in", "orientation-requested=3", "print-scaling=none", "ppi=300",
                             "print-color-mode=monochrome"}) {
    // The blanks on both sides make this a match of the whole option: ppi=300 is not found in
    // ppi=3000, nor media= in some longer name. They depend on next_job putting a blank before the
    // first option and turning the last newline into one.
    EXPECT_NE(sheet.options.find(std::string(" ") + option + " "), std::string::npos)
        << option << " in " << sheet.options;
  }
  auto doc = cups_->print_document(file, "lumora-test", {});
  ASSERT_TRUE(doc) << doc.error();
  const Job plain = next_job();
  EXPECT_EQ(plain.data, content);
  // Without a paper in the options no medium may be sent, so that the queue's own default applies.
  EXPECT_EQ(plain.options.find("media="), std::string::npos) << plain.options;

  auto missing = cups_->print_image_file(file, "no-such-queue", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "The printer \"no-such-queue\" is not installed");
  // An empty name asks for the default printer, which the private server does not have. That must
  // be told apart from a named queue that is missing.
  auto no_default = cups_->print_image_file(file, "", {});
  ASSERT_FALSE(no_default);
  EXPECT_EQ(no_default.error(), "There is no default printer");
  fs::remove(file);
}

// The scheduler's own tools, run against the private server (CUPS_SERVER).
std::string admin(const std::string& program, const std::vector<std::string>& args) {
  // A tool that fails marks the test as failed but does not stop it, so later checks still run and
  // may fail as a consequence.
  auto out = run_program(program, args, true);
  EXPECT_TRUE(out) << program << ": " << out.error();
  return out ? *out : "";
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Used for failure messages, where the blank left at the end does no harm.
std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& s : list) out += s + " ";
  return out;
}

TEST_F(CupsBackend, APrintNamesItsJobWhichIsFollowedToCompleted) {
  const PrintJob job = print_on("lumora-test");
  EXPECT_EQ(job.printer, "lumora-test");
  EXPECT_GT(job.id, 0);
  // Printing is asynchronous, so the job may still be pending or processing when its id comes
  // back; hence the wait.
  const JobStatus done = status_when(job, [](const JobStatus& s) { return s.state == JobState::Completed; });
  EXPECT_EQ(done.state, JobState::Completed);
  EXPECT_NE(done.printerState, PrinterState::Unknown);
  EXPECT_FALSE(has(done.printerReasons, "none"));
  const Json reply = status_json(done);
  EXPECT_EQ(reply["state"], "completed");
  // The five fields are state, reasons, printerState, printerReasons and message.
  EXPECT_EQ(reply.size(), 5u);
  EXPECT_EQ(job_json(job), (Json{{"printer", "lumora-test"}, {"jobId", job.id}}));

  // A document is a job as well; a job the server never had is not known,
  // and neither is one of a printer that does not exist.
  auto doc = cups_->print_document_job(file_, "lumora-test", {});
  // The Result is tested before the optional in it is looked at, and the message tells the two
  // failures apart.
  ASSERT_TRUE(doc && *doc) << (doc ? "no job" : doc.error());
  // The server hands out rising job ids, so the later print has the larger one.
  EXPECT_GT((*doc)->id, job.id);
  auto never = cups_->job_status({"lumora-test", 999999});
  ASSERT_TRUE(never) << never.error();
  EXPECT_EQ(never->state, JobState::Unknown);
  // The printer is looked up apart from the job: a job nobody knows still comes with the state of
  // an existing queue.
  EXPECT_NE(never->printerState, PrinterState::Unknown);
  // A missing queue is an error when printing to it but not when following a job, because the
  // queue may have been removed since the print.
  auto nowhere = cups_->job_status({"no-such-queue", 0});
  ASSERT_TRUE(nowhere) << nowhere.error();
  EXPECT_EQ(nowhere->state, JobState::Unknown);
  EXPECT_EQ(nowhere->printerState, PrinterState::Unknown);
}

// What reaches the counter when the printer does not print. Each case has a
// queue of its own on one of with-cupsd.sh's devices, something done to it
// before and after the print, and the answer it ends in.
TEST_F(CupsBackend, FaultsEndInTheirOwnAnswerAndNothingWaitsForever) {
  using Tool = std::vector<std::vector<std::string>>;  // programs with arguments; %q the queue, %j the job
  // Disabling a queue first holds its job back, so that cancel or lpadmin -x reaches it before it
  // prints. A plain cancel leaves the job on record as canceled; -x purges it, so the answer
  // becomes unknown. Removing the queue makes the printer unknown as well.
  const struct {
    const char* queue;
    const char* device;
    // Extra lpadmin arguments. With printer-error-policy=abort-job a failing device ends the job
    // and leaves the queue idle; otherwise a failure could stop the queue or have the job tried
    // again.
    std::vector<std::string> queue_options;
    Tool before, after;
    JobState state;
    PrinterState printer_state;
    // With an empty value the reason is not checked; it does not demand an empty list.
    const char* printer_reason;  // "" for none
    const char* message;         // part of it; "" when any
  } cases[] = {
      {"fault-disabled",
       "capture:/dev/null",
       {},
       {{"cupsdisable", "-r", "Out of paper in tray 2", "%q"}},
       {},
       JobState::Pending,
       PrinterState::Stopped,
       "paused",
       "Out of paper in tray 2"},
      {"fault-out-of-paper",
       "stop:/",
       {},
       {},
       {},
       JobState::Pending,
       PrinterState::Stopped,
       "media-empty-error",
       "Out of paper in tray 2"},
      {"fault-device-fails",
       "fail:/",
       {"-o", "printer-error-policy=abort-job"},
       {},
       {},
       JobState::Aborted,
       PrinterState::Idle,
       "",
       ""},
      {"fault-cancelled",
       "capture:/dev/null",
       {},
       {{"cupsdisable", "%q"}},
       {{"cancel", "%j"}},
       JobState::Canceled,
       PrinterState::Stopped,
       "paused",
       ""},
      {"fault-purged",
       "capture:/dev/null",
       {},
       {{"cupsdisable", "%q"}},
       {{"cancel", "-a", "-x", "%q"}},
       JobState::Unknown,
       PrinterState::Stopped,
       "paused",
       ""},
      {"fault-removed",
       "capture:/dev/null",
       {},
       {{"cupsdisable", "%q"}},
       {{"lpadmin", "-x", "%q"}},
       JobState::Unknown,
       PrinterState::Unknown,
       "",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queue);
    // The place of -E matters to lpadmin: after -p it enables the queue and lets it accept jobs,
    // while before it the option asks for encryption. The raw model passes files on without
    // filtering.
    std::vector<std::string> add = {"-p", c.queue, "-E", "-v", c.device, "-m", "raw"};
    add.insert(add.end(), c.queue_options.begin(), c.queue_options.end());
    admin("lpadmin", add);
    // Works on a copy of the arguments and replaces a placeholder when it is the entire argument.
    // For job 12 on fault-cancelled, %j becomes fault-cancelled-12, the form of job name that
    // cancel takes.
    auto fill = [&c](std::vector<std::string> args, int job) {
      for (auto& a : args) {
        if (a == "%q") a = c.queue;
        if (a == "%j") a = std::string(c.queue) + "-" + std::to_string(job);
      }
      return args;
    };
    // There is no job yet, so 0 is passed; the commands in before must not use %j.
    for (const auto& tool : c.before) admin(tool[0], fill({tool.begin() + 1, tool.end()}, 0));
    const PrintJob job = print_on(c.queue);
    for (const auto& tool : c.after) admin(tool[0], fill({tool.begin() + 1, tool.end()}, job.id));
    // The job's state, the printer's state and its reasons need not change at the same moment, so
    // the wait is for all of them together. If that never happens, the last answer goes to the
    // checks below and shows which part is off.
    const JobStatus status = status_when(job, [&c](const JobStatus& s) {
      return s.state == c.state && s.printerState == c.printer_state &&
             (!*c.printer_reason || has(s.printerReasons, c.printer_reason));
    });
    // Both states go through status_json so that a failure prints words such as "aborted" instead
    // of an enum's number.
    JobStatus want;
    want.state = c.state;
    EXPECT_EQ(status_json(status)["state"], status_json(want)["state"]);
    EXPECT_EQ(status.printerState, c.printer_state);
    if (*c.printer_reason) {
      EXPECT_TRUE(has(status.printerReasons, c.printer_reason)) << joined(status.printerReasons);
    }
    EXPECT_FALSE(has(status.printerReasons, "none"));
    // An empty string is found in any text at position 0, so cases without an expected message
    // pass here.
    EXPECT_NE(status.message.find(c.message), std::string::npos) << status.message;
  }
}

TEST_F(CupsBackend, PrintersTellTheirOwnPapers) {
  auto photo = cups_->printer_capabilities("lumora-pdf");
  ASSERT_TRUE(photo) << photo.error();
  // Papers are gathered by name, as the order in which the printer lists them is of no concern.
  std::map<std::string, std::pair<double, double>> sizes;
  for (const auto& p : photo->papers) {
    EXPECT_FALSE(p.label.empty()) << p.name;
    sizes[p.name] = {p.widthIn, p.lengthIn};
  }
  const std::pair<const char*, std::pair<double, double>> want[] = {
      {"na_letter_8.5x11in", {8.5, 11}},
      {"iso_a4_210x297mm", {8.27, 11.69}},
      {"na_index-4x6_4x6in", {4, 6}},
      {"na_5x7_5x7in", {5, 7}},
  };
  for (const auto& [name, size] : want) {
    ASSERT_TRUE(sizes.count(name)) << name;
    // The tolerance takes up rounding: 210 mm is 8.268 inches against 8.27 in the table, and 297
    // mm is 11.693 against 11.69.
    EXPECT_NEAR(sizes[name].first, size.first, 0.01) << name;
    EXPECT_NEAR(sizes[name].second, size.second, 0.01) << name;
  }
  EXPECT_EQ(photo->defaultPaper, "na_letter_8.5x11in");
  // Comparing with true also fails if the colour ability is unknown, which is a third answer
  // besides yes and no.
  EXPECT_EQ(photo->color, true);
  const Json reply = capabilities_json(*photo);
  EXPECT_EQ(reply["papers"][0].size(), 4u);
  EXPECT_TRUE(reply["papers"][0].contains("widthIn"));

  if (fs::exists("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd")) {
    auto generic = cups_->printer_capabilities("lumora-generic-pdf");
    ASSERT_TRUE(generic) << generic.error();
    bool has_4x6 = false;
    for (const auto& p : generic->papers) has_4x6 = has_4x6 || p.name == "na_index-4x6_4x6in";
    // Guards against claiming a common size the driver does not offer; the check below makes sure
    // that an empty list cannot satisfy it.
    EXPECT_FALSE(has_4x6);  // the paper the issue's sheet landed on Letter for
    EXPECT_FALSE(generic->papers.empty());
  }

  auto missing = cups_->printer_capabilities("no-such-queue");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "The printer \"no-such-queue\" is not installed");
}

TEST(CupsUnreachable, ListingFailsWithTheServerNamed) {
  if (!std::getenv("LUMORA_EXPECT_NO_CUPS")) GTEST_SKIP() << "needs CUPS_SERVER pointing nowhere";
  Settings s;
  s.printBackend = "cups";
  // Creating the services must work even with no server there; each operation then reports the
  // failure in its own words.
  auto services = make_print_services(s);
  auto r = services->list_printers();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("The printers could not be listed (print server "), std::string::npos) << r.error();
  // The empty name must not lead to "There is no default printer" here: with no answer from the
  // server, nothing is known about its printers.
  auto p = services->print_image_file("/tmp/x.png", "", {});
  ASSERT_FALSE(p);
  EXPECT_NE(p.error().find("The file could not be printed (print server "), std::string::npos) << p.error();
  // A job cannot be followed there: an error, not a state it is not in.
  auto status = services->job_status({"Office", 4});
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().find("The print job could not be looked up (print server "), std::string::npos)
      << status.error();
  auto caps = services->printer_capabilities("Office");
  ASSERT_FALSE(caps);
  EXPECT_NE(caps.error().find("The printer could not be looked up (print server "), std::string::npos) << caps.error();
}

}  // namespace
}  // namespace lumora::platform
