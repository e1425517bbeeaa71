#pragma once
// Where a downloaded document is put and which print route takes it.
#include <filesystem>
#include <string>
#include <string_view>

namespace lumora::online {

// "bin" for an empty or blank type, else the type in lower case (blanks kept).
std::string document_extension(std::string_view documentType);

// Images go to the paint program with the chosen printer; everything else to
// the application registered for the type.
bool is_image_extension(std::string_view extension);

// "lumora-doc-<pid>-<documentId>.<extension>" directly inside `folder`.
std::filesystem::path document_print_file(const std::filesystem::path& folder, unsigned long pid,
                                          std::string_view documentId, std::string_view extension);

}  // namespace lumora::online
