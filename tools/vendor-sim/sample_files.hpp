#pragma once
// Small real files for the simulator's orders: a PDF, a JPEG and a PNG that
// open in any viewer, and a scannable QR code as PNG.
#include <string>

#include "support/result.hpp"

namespace lumora::vendorsim {

// A one-page A4 PDF with the given lines of text.
std::string make_pdf(const std::string& title, const std::string& line);

// A colour test card of the given size.
Result<std::string> make_jpeg(int width, int height);
Result<std::string> make_png(int width, int height);

// The QR code of `text`, `scale` pixels per module with the standard quiet zone.
Result<std::string> make_qr_png(const std::string& text, int scale);

}  // namespace lumora::vendorsim
