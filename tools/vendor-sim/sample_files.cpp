/*
 * Produces complete PDF, JPEG and PNG files as byte strings in memory, without touching the disk.
 * The PDF is put together by hand, while the pictures are computed as raw pixels and passed to
 * libjpeg-turbo or libpng. test_card supplies the pixels for both photo-like formats, and
 * encode_png serves the colour card with three channels and the QR code with one. Encoder failures
 * come back as error results.
 */
#include "sample_files.hpp"

#include <png.h>
#include <qrencode.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace lumora::vendorsim {
namespace {

// Red grows from left to right and green from top to bottom, so a flipped or rotated print is easy
// to spot. At width 600, x = 299 gives red 255 * 299 / 599 = 127. The max keeps a card one pixel
// wide or high from dividing by zero.
std::vector<std::uint8_t> test_card(int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // Squares of 16 pixels alternate: x = 20, y = 5 gives 1 + 0, which is odd, so blue is 60.
      const bool stripe = ((x / 16) + (y / 16)) % 2 == 0;
      p[0] = static_cast<std::uint8_t>(255 * x / std::max(1, width - 1));
      p[1] = static_cast<std::uint8_t>(255 * y / std::max(1, height - 1));
      p[2] = stripe ? 200 : 60;
    }
  }
  return rgb;
}

Result<std::string> encode_png(const std::vector<std::uint8_t>& pixels, int width, int height, int channels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With no buffer, this call only works out the size needed; the second call does the writing. A
  // row stride of 0 means rows are packed without gaps.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
    return fail(std::string("PNG encoding failed: ") + image.message);
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
    return fail(std::string("PNG encoding failed: ") + image.message);
  }
  out.resize(size);
  return out;
}

}  // namespace

std::string make_pdf(const std::string& title, const std::string& line) {
  // Parentheses delimit a PDF string and the backslash escapes, so "a(b)" has to become "a\(b\)".
  auto escape = [](const std::string& s) {
    std::string o;
    for (char c : s) {
      if (c == '(' || c == ')' || c == '\\') o += '\\';
      o += c;
    }
    return o;
  };
  const std::string content =
      "BT /F1 24 Tf 72 760 Td (" + escape(title) + ") Tj ET\nBT /F1 12 Tf 72 730 Td (" + escape(line) + ") Tj ET\n";
  // Objects are numbered from 1 in array order and refer to each other by number, such as "5 0 R"
  // for the content stream. Reordering them means changing those references.
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  int n = 1;
  for (const auto& body : objects) {
    // The cross-reference table needs each object's exact byte position. The header takes 15
    // bytes, so object 1 is listed at 0000000015.
    offsets.push_back(pdf.size());
    pdf += std::to_string(n++) + " 0 obj\n" + body + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (const auto off : offsets) {
    char entry[32];
    // Each entry must be exactly 20 bytes long, including the space before the newline, because
    // readers compute an entry's position.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

Result<std::string> make_jpeg(int width, int height) {
  const auto rgb = test_card(width, height);
  std::unique_ptr<void, decltype(&tjDestroy)> tj(tjInitCompress(), tjDestroy);
  if (!tj) return fail("JPEG encoder unavailable");
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // `out` starts as null, so the library allocates the buffer; it is copied into the string and
  // then given back through tjFree.
  if (tjCompress2(tj.get(), rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0) != 0) {
    return fail(std::string("JPEG encoding failed: ") + tjGetErrorStr2(tj.get()));
  }
  std::string jpeg(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  return jpeg;
}

Result<std::string> make_png(int width, int height) { return encode_png(test_card(width, height), width, height, 3); }

Result<std::string> make_qr_png(const std::string& text, int scale) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                     QRcode_free);
  if (!qr) return fail("QR encoding failed for " + text);
  const int quiet = 4;
  // The blank margin lies on both sides. A code 21 modules wide at scale 8 gives (21 + 8) * 8 =
  // 232 pixels.
  const int modules = qr->width + 2 * quiet;
  const int size = modules * scale;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(size) * size, 255);
  for (int my = 0; my < qr->width; ++my) {
    for (int mx = 0; mx < qr->width; ++mx) {
      // Only the lowest bit of each byte says whether the module is dark; the others carry the
      // encoder's bookkeeping.
      if (!(qr->data[my * qr->width + mx] & 1)) continue;
      for (int y = 0; y < scale; ++y) {
        for (int x = 0; x < scale; ++x) {
          grey[(static_cast<std::size_t>((my + quiet) * scale + y) * size) +
               static_cast<std::size_t>(((mx + quiet) * scale) + x)] = 0;
        }
      }
    }
  }
  return encode_png(grey, size, size, 1);
}

}  // namespace lumora::vendorsim
