// The Windows platform layer against the real system calls (run under Wine on
// the build machine): files and the temporary folder, starting programs with
// their arguments quoted, the Credential Manager, the folder walk over links,
// and the shell print backend with stand-in programs.
#include <gtest/gtest.h>
#include <windows.h>
// wincred.h and winioctl.h build on the types windows.h declares.
#include <wincred.h>
#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <set>

#include "photos/commands.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/services.hpp"
#include "platform/shell_print_services.hpp"
#include "platform/windows/reparse.hpp"
#include "platform/windows/text.hpp"
#include "session/commands.hpp"
#include "support/settings.hpp"

namespace lumora::platform {
namespace {

namespace fs = std::filesystem;
using windows::narrow;
using windows::widen;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string utf8(const fs::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

fs::path exe_dir() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path();
}

class Scratch {
 public:
  Scratch() {
    std::random_device rd;
    root_ = fs::temp_directory_path() / (L"lumora-win-" + std::to_wstring(rd()));
    fs::create_directories(root_);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }
  fs::path file(const fs::path& relative, const std::string& content = "x") const {
    const auto p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  fs::path root_;
};

TEST(WindowsFiles, ReadsWholeFilesAndDescribesSystemErrorsWithTheSystemsText) {
  Scratch s;
  const std::string bytes("a\r\nb\x1A\0c", 7);  // line ends, Ctrl-Z and NUL pass unchanged
  const auto file = s.file(L"caf\u00E9 \u2019s.bin", bytes);
  auto read = read_file(utf8(file));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, bytes);

  auto missing = read_file(utf8(s.root() / "missing.png"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
  EXPECT_EQ(missing.error().find("Unknown error"), std::string::npos) << missing.error();
  auto folder = read_file(utf8(s.root()));
  EXPECT_FALSE(folder);
}

TEST(WindowsFiles, CRuntimeErrorsAreNotLookedUpAsSystemErrors) {
  // errno 13 is EACCES; Windows error 13 is ERROR_INVALID_DATA. A failed
  // fopen must be described by the C runtime, not by FormatMessage.
  EXPECT_EQ(c_error_text(EACCES).rfind("Permission denied", 0), 0u) << c_error_text(EACCES);
  EXPECT_EQ(os_error_text(ERROR_ACCESS_DENIED).find("(os error 5)") != std::string::npos, true);
  EXPECT_NE(os_error_text(ERROR_INVALID_DATA).rfind("Permission denied", 0), 0u);

  Scratch s;
  errno = 0;
  std::FILE* f = open_for_writing(s.root() / "no-such-folder" / "x.png");
  ASSERT_EQ(f, nullptr);
  EXPECT_EQ(c_error_text(errno), c_error_text(ENOENT));
  std::FILE* g = open_for_writing(s.root() / L"\u2019 new.png");
  ASSERT_NE(g, nullptr);
  std::fclose(g);
  EXPECT_TRUE(fs::exists(s.root() / L"\u2019 new.png"));
}

TEST(WindowsFiles, TheTemporaryFolderIsTheOneWindowsReportsAndIsWritable) {
  wchar_t buf[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  ASSERT_GT(n, 0u);
  // Compared without the trailing separator, which the C runtime's stat
  // (under std::filesystem::equivalent) does not accept on a folder.
  auto folder = [](std::wstring p) {
    while (p.size() > 3 && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
    return fs::path(p);
  };
  EXPECT_TRUE(fs::equivalent(folder(temp_dir().wstring()), folder(std::wstring(buf, n))));
  const auto probe = temp_dir() / ("lumora-probe-" + std::to_string(process_id()) + ".tmp");
  std::FILE* f = open_for_writing(probe);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  fs::remove(probe);
  EXPECT_EQ(process_id(), GetCurrentProcessId());
}

// A temporary folder that is missing is still the one used: print files then
// fail to be written instead of landing in the current folder.
TEST(WindowsFiles, AMissingTemporaryFolderIsNotReplacedByTheCurrentOne) {
  wchar_t old[32768];
  const DWORD had = GetEnvironmentVariableW(L"TMP", old, 32768);
  const std::wstring missing = L"C:\\lumora-no-such-folder-" + std::to_wstring(GetCurrentProcessId());
  SetEnvironmentVariableW(L"TMP", missing.c_str());
  const auto dir = temp_dir();
  SetEnvironmentVariableW(L"TMP", had ? old : nullptr);
  EXPECT_EQ(dir.wstring(), missing);
  std::FILE* f = open_for_writing(dir / "x.tmp");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
}

TEST(WindowsFiles, FileNamesEndAfterEitherSeparator) {
  EXPECT_EQ(file_name_of("C:\\Photos\\a.b\\IMG.JPG"), "IMG.JPG");
  EXPECT_EQ(file_name_of("C:/Photos/x.png"), "x.png");
  EXPECT_EQ(file_name_of("plain.jpeg"), "plain.jpeg");
}

// The child echo_args.exe lies beside this program and writes back its argv.
std::vector<std::string> echoed(const std::vector<std::string>& args) {
  auto out = run_program(utf8(exe_dir() / "lumora-echo-args.exe"), args, true);
  EXPECT_TRUE(out) << out.error();
  std::vector<std::string> got;
  if (!out) return got;
  std::string_view rest = *out;
  while (!rest.empty()) {
    const auto nul = rest.find('\0');
    got.emplace_back(rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
  }
  return got;
}

TEST(WindowsProcess, EveryArgumentArrivesAsItWasGiven) {
  const std::vector<std::string> args = {
      "plain",
      "with space",
      "",  // an empty printer name is still an argument
      "say \"hi\"",
      "C:\\Temp\\",         // trailing backslash before the closing quote
      "C:\\Temp dir\\",     // ...in a quoted argument
      "back\\\\\"slash",    // backslashes before a quote
      "\\\\server\\share",  // leading backslashes
      "O\xE2\x80\x99"
      "Brien's \xE2\x80\x98photo\xE2\x80\x99.png",  // U+2018 and U+2019
      "\t tab",
      "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB7",  // beyond the BMP too
      "a&b|c<d>e^f%PATH%",
      "",
  };
  EXPECT_EQ(echoed(args), args);
}

TEST(WindowsProcess, AProgramThatCannotStartIsDescribedByTheSystem) {
  auto r = run_program("lumora-no-such-program-here", {"x"}, true);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("(os error 2)"), std::string::npos) << r.error();
}

// The session commands against the real Credential Manager.
class WindowsCredentials : public ::testing::Test {
 protected:
  void SetUp() override {
    services_ = default_services(Settings{});
    (void)session::clear_auth_token(services_);
  }
  void TearDown() override { (void)session::clear_auth_token(services_); }
  Services services_;
};

TEST_F(WindowsCredentials, WritesReadsAndDeletesOneGenericCredential) {
  auto none = session::get_auth_token(services_);
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->is_null());

  const std::string token = "t\"o\\k\n\xC3\xA9\xE2\x80\x99\xF0\x9F\x93\xB7";
  ASSERT_TRUE(session::store_auth_token(services_, "first", 1));
  auto stored = session::store_auth_token(services_, token, -1700000000000);
  ASSERT_TRUE(stored) << stored.error();

  PCREDENTIALW cred = nullptr;
  ASSERT_TRUE(CredReadW(L"auth-token.lumora-desktop", CRED_TYPE_GENERIC, 0, &cred));
  EXPECT_EQ(cred->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_STREQ(cred->UserName, L"auth-token");
  EXPECT_EQ(cred->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  const std::wstring expected = widen(session::saved_text(token, -1700000000000));
  ASSERT_EQ(cred->CredentialBlobSize, expected.size() * 2);  // UTF-16LE, no terminator
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(cred->CredentialBlob), expected.size()), expected);
  CredFree(cred);

  auto got = session::get_auth_token(services_);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ((*got)["token"], token);
  EXPECT_EQ((*got)["expiryMs"], -1700000000000);

  ASSERT_TRUE(session::clear_auth_token(services_));
  ASSERT_TRUE(session::clear_auth_token(services_));  // nothing left: still fine
  EXPECT_TRUE(session::get_auth_token(services_)->is_null());
}

TEST_F(WindowsCredentials, TheSecretHoldsAtMost2560Bytes) {
  const std::string overhead = session::saved_text("", 0);  // {"expiryMs":0,"token":""}
  const std::string fits(1280 - overhead.size(), 'a');
  auto ok = session::store_auth_token(services_, fits, 0);
  ASSERT_TRUE(ok) << ok.error();
  auto too_long = session::store_auth_token(services_, fits + "b", 0);
  ASSERT_FALSE(too_long);
  EXPECT_NE(too_long.error().find("2560 bytes"), std::string::npos);
  EXPECT_EQ((*session::get_auth_token(services_))["token"], fits);  // the earlier entry stays

  // The store itself refuses a larger secret (what the check above spares the user).
  auto raw = make_secret_store()->write("lumora-desktop-limit-probe", "auth-token", std::string(1281, 'x'));
  if (raw) {
    std::cout << "[credential store] it accepted a secret of 2562 bytes\n";
    (void)make_secret_store()->erase("lumora-desktop-limit-probe", "auth-token");
  }
}

TEST_F(WindowsCredentials, ADamagedEntryFailsUntilItIsCleared) {
  const char odd[] = {'{', 0, 'x'};  // an odd number of bytes is not UTF-16
  CREDENTIALW cred{};
  std::wstring target = L"auth-token.lumora-desktop", user = L"auth-token";
  cred.Type = CRED_TYPE_GENERIC;
  cred.TargetName = target.data();
  cred.UserName = user.data();
  cred.Persist = CRED_PERSIST_ENTERPRISE;
  cred.CredentialBlobSize = sizeof odd;
  cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(odd));
  ASSERT_TRUE(CredWriteW(&cred, 0));
  EXPECT_FALSE(session::get_auth_token(services_));

  const std::wstring not_json = L"not json";
  cred.CredentialBlobSize = static_cast<DWORD>(not_json.size() * 2);
  cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<wchar_t*>(not_json.data()));
  ASSERT_TRUE(CredWriteW(&cred, 0));
  auto damaged = session::get_auth_token(services_);
  ASSERT_FALSE(damaged);
  EXPECT_NE(damaged.error().find("line 1"), std::string::npos) << damaged.error();
  ASSERT_TRUE(session::clear_auth_token(services_));
  EXPECT_TRUE(session::get_auth_token(services_)->is_null());
}

// Reparse points made by hand: a junction (mount point) and, standing for a
// cloud or deduplicated file, a reparse point of another tag.
bool set_reparse_point(const fs::path& at, DWORD tag, const std::vector<BYTE>& data, bool directory) {
  HANDLE h = CreateFileW(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | (directory ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::vector<BYTE> buffer(8 + data.size());
  std::memcpy(buffer.data(), &tag, 4);
  const WORD length = static_cast<WORD>(data.size());
  std::memcpy(buffer.data() + 4, &length, 2);
  std::copy(data.begin(), data.end(), buffer.begin() + 8);
  DWORD ignored = 0;
  const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                                  0, &ignored, nullptr);
  CloseHandle(h);
  return ok;
}

bool make_junction(const fs::path& at, const fs::path& target) {
  fs::create_directory(at);
  const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
  const std::wstring print = fs::absolute(target).wstring();
  std::vector<BYTE> data(8);
  auto put16 = [&](std::size_t at16, std::size_t v) {
    const WORD w = static_cast<WORD>(v);
    std::memcpy(data.data() + at16, &w, 2);
  };
  put16(0, 0);
  put16(2, substitute.size() * 2);
  put16(4, (substitute.size() + 1) * 2);
  put16(6, print.size() * 2);
  auto append = [&](const std::wstring& s) {
    const auto* p = reinterpret_cast<const BYTE*>(s.c_str());
    data.insert(data.end(), p, p + (s.size() + 1) * 2);
  };
  append(substitute);
  append(print);
  return set_reparse_point(at, IO_REPARSE_TAG_MOUNT_POINT, data, true);
}

std::set<std::string> found_names(const fs::path& folder) {
  auto r = photos::search_images(utf8(folder), "");
  std::set<std::string> names;
  if (!r) return names;
  for (const auto& rec : *r) names.insert(rec["path"].get<std::string>().substr(utf8(folder).size()));
  return names;
}

TEST(WindowsSearch, LinksAndJunctionsAreSkippedOtherReparsePointsAreOrdinary) {
  Scratch s;
  s.file(L"real\\inside.jpg");
  s.file(L"plain.png");
  const auto cloud = s.file(L"cloud\\synced.jpg");
  // The cloud file is listed whether or not it could be made a reparse point.
  const std::set<std::string> expected = {"\\plain.png", "\\real\\inside.jpg", "\\cloud\\synced.jpg"};

  // Not every system lets every kind be made (Wine, an account without the
  // right to make links): the output says which were, and the walk is
  // checked over those. A kind counts as made only when the entry is there
  // as a reparse point, whatever the call answered.
  std::string made, not_made;
  auto note = [&](bool answered_ok, const fs::path& at, const std::string& what) {
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(at.c_str());
    if (answered_ok && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      made += " " + what + ";";
      return true;
    }
    not_made += " " + what + " (" +
                (answered_ok ? std::string("reported as made, but no reparse point is there")
                             : os_error_text(static_cast<int>(error))) +
                ");";
    return false;
  };
  const auto file_link = s.root() / L"file-link.jpg", dir_link = s.root() / L"dir-link",
             junction = s.root() / L"junction";
  note(CreateSymbolicLinkW(file_link.c_str(), (s.root() / L"plain.png").c_str(), 0), file_link,
       "symbolic link to a file");
  const bool dir_link_made =
      note(CreateSymbolicLinkW(dir_link.c_str(), (s.root() / L"real").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY), dir_link,
           "symbolic link to a folder");
  const bool junction_made = note(make_junction(junction, s.root() / L"real"), junction, "junction");
  if (!junction_made) fs::remove(junction);
  // A tag of the cloud-files family; the data is the minimum a driver would
  // read. The walk must not need the (absent) cloud driver to list the file.
  note(set_reparse_point(cloud, 0x9000001A /* IO_REPARSE_TAG_CLOUD */, std::vector<BYTE>(8, 0), false), cloud,
       "cloud-file reparse point");
  std::cout << "[reparse points] made:" << made << " could not make:" << not_made << '\n';

  EXPECT_EQ(found_names(s.root()), expected);
  // The starting path is followed when it is itself a link.
  for (const auto& [made_it, link] : {std::pair{dir_link_made, dir_link}, std::pair{junction_made, junction}}) {
    if (made_it) {
      EXPECT_EQ(found_names(link), std::set<std::string>{"\\inside.jpg"}) << utf8(link);
    }
  }
}

TEST(WindowsSearch, OnlySymbolicLinksAndJunctionsCountAsLinks) {
  using windows::entry_kind;
  const DWORD reparse = FILE_ATTRIBUTE_REPARSE_POINT;
  EXPECT_EQ(entry_kind(reparse | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_SYMLINK), EntryKind::Other);
  EXPECT_EQ(entry_kind(reparse, IO_REPARSE_TAG_SYMLINK), EntryKind::Other);
  EXPECT_EQ(entry_kind(reparse | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_MOUNT_POINT), EntryKind::Other);
  EXPECT_EQ(entry_kind(reparse, 0x9000001A /* cloud file */), EntryKind::File);
  EXPECT_EQ(entry_kind(reparse | FILE_ATTRIBUTE_DIRECTORY, 0x9000701A /* cloud folder */), EntryKind::Directory);
  EXPECT_EQ(entry_kind(reparse, 0x80000013 /* deduplicated */), EntryKind::File);
  EXPECT_EQ(entry_kind(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0), EntryKind::File);
  EXPECT_EQ(entry_kind(FILE_ATTRIBUTE_DIRECTORY, 0), EntryKind::Directory);
}

// The shell backend with our stand-ins, built beside this program and named
// to the backend by their full paths.
ShellPrograms stand_ins() { return {utf8(exe_dir() / L"powershell.exe"), utf8(exe_dir() / L"mspaint.exe")}; }

class WindowsShellPrint : public ::testing::Test {
 protected:
  void SetUp() override { SetEnvironmentVariableW(L"LUMORA_STUB_DIR", s_.root().c_str()); }
  void TearDown() override { SetEnvironmentVariableW(L"LUMORA_STUB_DIR", nullptr); }
  std::string args_of(const wchar_t* program) { return slurp(s_.root() / (std::wstring(program) + L".args")); }
  Scratch s_;
  std::unique_ptr<PrintServices> shell_ = make_shell_print_services(stand_ins());
};

TEST_F(WindowsShellPrint, PrinterNamesAreReadAsUtf8) {
  auto names = shell_->list_printers();
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(*names, (std::vector<std::string>{"Office", "Label", "Caf\xC3\xA9 \xC3\x89tage"}));
  const std::string args = args_of(L"powershell");
  EXPECT_EQ(args.rfind("-NoProfile\n-Command\n", 0), 0u) << args;
  EXPECT_NE(args.find("Get-Printer | Select-Object -ExpandProperty Name\n"), std::string::npos) << args;
}

TEST_F(WindowsShellPrint, ImagesGoToThePaintProgramWithThePrinterAsOneArgument) {
  const fs::path file = s_.root() / L"lumora sheet \u2019 1.png";
  for (const std::string printer : {"Front Desk \"A\" \\", ""}) {
    auto printed = shell_->print_image_file(file, printer, {});
    ASSERT_TRUE(printed) << printed.error();
  }
  EXPECT_EQ(args_of(L"mspaint"), "/pt\n" + utf8(file) + "\nFront Desk \"A\" \\\n/pt\n" + utf8(file) + "\n\n");
}

TEST_F(WindowsShellPrint, DocumentsGoToStartProcessAsOneQuotedLiteral) {
  const fs::path file = s_.root() / L"it's \u2019x\u2019.pdf";
  auto printed = shell_->print_document(file, "ignored", {});
  ASSERT_TRUE(printed) << printed.error();
  EXPECT_EQ(args_of(L"powershell"), "-NoProfile\n-Command\n" + powershell_print_command(file) + "\n");
  EXPECT_NE(powershell_print_command(file).find("it''s \xE2\x80\x99\xE2\x80\x99x"), std::string::npos);
}

// The host's own backend names the system's programs by full path, so a
// powershell.exe in the current folder (a download folder, a shared drive)
// is never what runs.
TEST(WindowsShellPrograms, TheSystemsProgramsAreNamedByFullPathAndAPlantedOneNeverRuns) {
  wchar_t buf[MAX_PATH];
  const UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  ASSERT_GT(n, 0u);
  const fs::path system(std::wstring(buf, n));
  const auto programs = system_shell_programs();
  EXPECT_EQ(fs::path(widen(programs.powershell)), system / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe");
  const fs::path paint = widen(programs.paint);
  EXPECT_TRUE(paint.is_absolute()) << programs.paint;
  EXPECT_EQ(paint.filename(), L"mspaint.exe");

  // The stand-in logs beside itself when no log folder is named, so only a
  // run of the planted copy leaves a log in the planted folder.
  Scratch s;
  fs::copy_file(exe_dir() / L"powershell.exe", s.root() / L"powershell.exe");
  SetEnvironmentVariableW(L"LUMORA_STUB_DIR", nullptr);
  wchar_t previous[MAX_PATH];
  const DWORD kept = GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(kept > 0 && kept < MAX_PATH);
  ASSERT_TRUE(SetCurrentDirectoryW(s.root().c_str()));
  // Whatever the system's PowerShell lists (nothing under Wine) is not the point.
  (void)make_shell_print_services()->list_printers();
  SetCurrentDirectoryW(previous);
  EXPECT_FALSE(fs::exists(s.root() / L"powershell.args")) << "the planted powershell.exe ran";
}

}  // namespace
}  // namespace lumora::platform
