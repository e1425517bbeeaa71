#pragma once
// The one rule for the files the host prints from (photo sheets, QR codes,
// downloaded documents): where they are written, how they are put in place
// and how long they stay. Customers' documents and faces must not pile up in
// the temporary folder.
//
//   folder:  temp_dir(): $TMPDIR, else /tmp; the user's temporary folder on
//            Windows
//   name:    the kind's prefix ("lumora-sheet-", "lumora-qr-", "lumora-doc-"),
//            this process's ID, then the kind's own rest
//   kept:    removed as soon as the print services hold their own copy (a
//            CUPS job); otherwise (programs started by name, which may read
//            the file after they return) until this process ends; files of
//            earlier runs older than a day are removed at start-up
#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/print_services.hpp"
#include "support/result.hpp"

namespace lumora::platform {

// <print folder>/<prefix><process ID><rest>
std::filesystem::path print_file(std::string_view prefix, std::string_view rest);

using FileWriter = std::function<Result<void>(const std::filesystem::path& to)>;
using FilePrinter = std::function<Result<void>(PrintServices& services, const std::filesystem::path& file)>;

// Writes the file through `write` under a name of its own beside `file`,
// moves it into place, and has `print` print it. A program still reading an
// earlier print of the same file keeps that whole file; nothing ever prints a
// half-written one. Prints of the same file run one after another. The file
// is removed when the print services hold their own copy, whether or not the
// print succeeded; a failed write leaves nothing.
Result<void> print_through_file(PrintServices& services, const std::filesystem::path& file, const FileWriter& write,
                                const FilePrinter& print);

// This process's print files: called when the application closes.
void remove_own_print_files();

// Print files of other runs last changed more than `age` ago: called at
// start-up.
void remove_stale_print_files(std::chrono::seconds age = std::chrono::hours(24));

}  // namespace lumora::platform
