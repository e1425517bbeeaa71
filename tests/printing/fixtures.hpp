#pragma once
// Small images made in memory for the print tests, and the written PNG read back.
#include <spng.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "printing/image.hpp"
#include "support/base64.hpp"

namespace lumora::testing {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// `samples` holds the PNG's own samples row by row (16-bit ones in host order).
inline Bytes encode_png(std::uint32_t w, std::uint32_t h, std::uint8_t color_type, std::uint8_t depth,
                        const std::vector<std::uint8_t>& samples, const std::vector<Rgba>& palette = {},
                        bool interlaced = false) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{w, h, depth, color_type, 0, 0, static_cast<std::uint8_t>(interlaced ? SPNG_INTERLACE_ADAM7 : 0)};
  spng_set_ihdr(ctx, &ihdr);
  if (!palette.empty()) {
    spng_plte plte{};
    spng_trns trns{};
    plte.n_entries = static_cast<std::uint32_t>(palette.size());
    trns.n_type3_entries = static_cast<std::uint32_t>(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
      plte.entries[i] = {palette[i].r, palette[i].g, palette[i].b, 0};
      trns.type3_alpha[i] = palette[i].a;
    }
    spng_set_plte(ctx, &plte);
    spng_set_trns(ctx, &trns);
  }
  int r = spng_encode_image(ctx, samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  if (r) throw std::runtime_error(spng_strerror(r));
  std::size_t len = 0;
  void* buf = spng_get_png_buffer(ctx, &len, &r);
  Bytes out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
  std::free(buf);
  spng_ctx_free(ctx);
  return out;
}

// An 8-bit RGBA PNG with the colour of each pixel from `at(x, y)`. This and
// encode_jpeg fill a buffer of the final size through a call that can be
// inlined: the sanitizer builds run them over millions of pixels, where a
// std::function and a buffer grown a pixel at a time were most of a test.
template <class At>
Bytes rgba_png(std::uint32_t w, std::uint32_t h, const At& at) {
  std::vector<std::uint8_t> s(std::size_t{w} * h * 4);
  std::uint8_t* p = s.data();
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x, p += 4) {
      const Rgba c = at(x, y);
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  return encode_png(w, h, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, s);
}

inline Bytes solid_png(std::uint32_t w, std::uint32_t h, Rgba c) {
  return rgba_png(w, h, [c](std::uint32_t, std::uint32_t) { return c; });
}

template <class At>
Bytes encode_jpeg(std::uint32_t w, std::uint32_t h, const At& at, int quality = 95, int sampling = TJSAMP_444) {
  std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
  std::uint8_t* p = rgb.data();
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x, p += 3) {
      const Rgba c = at(x, y);
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  }
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj, rgb.data(), static_cast<int>(w), 0, static_cast<int>(h), TJPF_RGB, &jpeg, &size, sampling,
                  quality, 0) != 0) {
    throw std::runtime_error(tjGetErrorStr2(tj));
  }
  Bytes out(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(tj);
  return out;
}

// The JPEG with an EXIF segment carrying `orientation` inserted after its start marker.
inline Bytes with_exif_orientation(const Bytes& jpeg, std::uint16_t orientation, bool big_endian = false) {
  auto u16 = [big_endian](std::uint16_t v) {
    return big_endian ? Bytes{std::uint8_t(v >> 8), std::uint8_t(v)} : Bytes{std::uint8_t(v), std::uint8_t(v >> 8)};
  };
  auto u32 = [big_endian](std::uint32_t v) {
    Bytes b{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    if (big_endian) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    return b;
  };
  Bytes tiff = big_endian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
  auto add = [&tiff](const Bytes& b) { tiff.insert(tiff.end(), b.begin(), b.end()); };
  add(u16(42));
  add(u32(8));       // first IFD right after the header
  add(u16(1));       // one entry
  add(u16(0x0112));  // Orientation
  add(u16(3));       // SHORT
  add(u32(1));       // one value
  add(u16(orientation));
  add(u16(0));  // value padding
  add(u32(0));  // no next IFD
  Bytes app1 = {0xFF, 0xE1};
  const auto len = static_cast<std::uint16_t>(2 + 6 + tiff.size());
  app1.push_back(std::uint8_t(len >> 8));
  app1.push_back(std::uint8_t(len));
  app1.insert(app1.end(), {'E', 'x', 'i', 'f', 0, 0});
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

inline std::string data_url(const Bytes& bytes, const std::string& mime = "image/png") {
  return "data:" + mime + ";base64," + base64_encode(bytes);
}

struct ReadBack {
  printing::Image image;  // RGBA
  std::uint32_t ppm_x = 0, ppm_y = 0;
  std::uint8_t color_type = 0, depth = 0;

  Rgba at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

inline ReadBack read_png(const std::string& bytes) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, bytes.data(), bytes.size());
  spng_ihdr ihdr{};
  if (int r = spng_get_ihdr(ctx, &ihdr)) throw std::runtime_error(spng_strerror(r));
  ReadBack out;
  out.color_type = ihdr.color_type;
  out.depth = ihdr.bit_depth;
  out.image.width = ihdr.width;
  out.image.height = ihdr.height;
  out.image.channels = 4;
  std::size_t size = 0;
  spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  out.image.pixels.resize(size);
  if (int r = spng_decode_image(ctx, out.image.pixels.data(), size, SPNG_FMT_RGBA8, 0)) {
    throw std::runtime_error(spng_strerror(r));
  }
  spng_phys phys{};
  if (spng_get_phys(ctx, &phys) == 0) {
    out.ppm_x = phys.ppu_x;
    out.ppm_y = phys.ppu_y;
  }
  spng_ctx_free(ctx);
  return out;
}

}  // namespace lumora::testing
