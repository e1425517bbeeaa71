/*
 * Answers each of the three printing commands with a failed result naming that command, without
 * reading its arguments or reaching the print services.
 */
#include "printing/commands.hpp"
namespace lumora::printing {
Result<Json> print_sheet(const platform::Services&, const SheetRequest&) { return fail("print_sheet is not available yet"); }
Result<Json> print_qr(const platform::Services&, const std::string&, const std::string&) { return fail("print_qr is not available yet"); }
Result<Json> list_printers(const platform::Services&) { return fail("list_printers is not available yet"); }
}  // namespace lumora::printing
