#include "printing/decode.hpp"

#include <libexif/exif-data.h>
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "support/big_buffer.hpp"

namespace lumora::printing {
namespace {

constexpr char kUnknownFormat[] = "The image format could not be determined";

bool is_png(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

bool is_jpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

std::string dimensions(std::uint64_t w, std::uint64_t h) { return std::to_string(w) + " × " + std::to_string(h); }

Result<void> check_size(std::uint64_t w, std::uint64_t h) {
  if (w == 0 || h == 0) return fail("The image has no pixels (" + dimensions(w, h) + ")");
  if (w * h > kMaxPixels) {
    return fail("The image is " + dimensions(w, h) + " pixels, more than the limit of " +
                std::to_string(kMaxPixels / 1'000'000) + " megapixels");
  }
  return {};
}

bool swaps_axes(int orientation) { return orientation >= 5 && orientation <= 8; }

// --- PNG (libspng) ---------------------------------------------------------

struct SpngFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using SpngCtx = std::unique_ptr<spng_ctx, SpngFree>;

Error png_error(int code) { return fail(std::string("The PNG image could not be decoded: ") + spng_strerror(code)); }

Result<SpngCtx> open_png(std::span<const std::uint8_t> bytes, spng_ihdr& ihdr) {
  SpngCtx ctx(spng_ctx_new(0));
  if (!ctx) return fail("Not enough memory to decode the image");
  // Ancillary chunks (text, colour profiles) are not used for printing; cap
  // what a damaged or hostile file can make the decoder keep.
  spng_set_chunk_limits(ctx.get(), 1u << 24, 1u << 26);
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  if (int r = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return png_error(r);
  if (int r = spng_get_ihdr(ctx.get(), &ihdr)) return png_error(r);
  if (auto ok = check_size(ihdr.width, ihdr.height); !ok) return Error{ok.error()};
  return ctx;
}

Result<Image> decode_png(std::span<const std::uint8_t> bytes) {
  spng_ihdr ihdr{};
  auto ctx = open_png(bytes, ihdr);
  if (!ctx) return Error{ctx.error()};
  spng_trns trns{};
  const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || spng_get_trns(ctx->get(), &trns) == 0;
  const int fmt = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  std::size_t size = 0;
  if (int r = spng_decoded_image_size(ctx->get(), fmt, &size)) return png_error(r);
  Image img;
  img.width = ihdr.width;
  img.height = ihdr.height;
  img.channels = alpha ? 4 : 3;
  resize_fresh(img.pixels, size);
  if (int r = spng_decode_image(ctx->get(), img.pixels.data(), size, fmt, SPNG_DECODE_TRNS)) return png_error(r);
  return img;
}

// --- JPEG (libjpeg-turbo) --------------------------------------------------

struct TjFree {
  void operator()(void* h) const { tjDestroy(h); }
};
using TjHandle = std::unique_ptr<void, TjFree>;

Error jpeg_error(void* handle) {
  return fail(std::string("The JPEG image could not be decoded: ") + tjGetErrorStr2(handle));
}

struct JpegHeader {
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
};

Result<JpegHeader> read_jpeg_header(void* handle, std::span<const std::uint8_t> bytes) {
  JpegHeader h;
  if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &h.width, &h.height,
                          &h.subsamp, &h.colorspace) != 0) {
    return jpeg_error(handle);
  }
  if (h.width <= 0 || h.height <= 0) return fail("The JPEG image could not be decoded: it has no frame header");
  if (auto ok = check_size(static_cast<std::uint64_t>(h.width), static_cast<std::uint64_t>(h.height)); !ok) {
    return Error{ok.error()};
  }
  return h;
}

// The smallest DCT scale that keeps at least `need_w` × `need_h` pixels.
tjscalingfactor choose_scale(int w, int h, std::uint32_t need_w, std::uint32_t need_h) {
  tjscalingfactor best{1, 1};
  if (need_w == 0 && need_h == 0) return best;
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  for (int i = 0; factors && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num > f.denom) continue;  // never enlarge while decoding
    const auto sw = static_cast<std::uint32_t>(TJSCALED(w, f));
    const auto sh = static_cast<std::uint32_t>(TJSCALED(h, f));
    if (sw < need_w || sh < need_h) continue;
    if (static_cast<double>(f.num) / f.denom < static_cast<double>(best.num) / best.denom) best = f;
  }
  return best;
}

Result<Image> decode_jpeg(std::span<const std::uint8_t> bytes, std::uint32_t min_width, std::uint32_t min_height) {
  TjHandle handle(tjInitDecompress());
  if (!handle) return fail("Not enough memory to decode the image");
  auto header = read_jpeg_header(handle.get(), bytes);
  if (!header) return Error{header.error()};
  const int orientation = jpeg_orientation(bytes);
  if (swaps_axes(orientation)) std::swap(min_width, min_height);
  const tjscalingfactor scale = choose_scale(header->width, header->height, min_width, min_height);
  Image img;
  img.width = static_cast<std::uint32_t>(TJSCALED(header->width, scale));
  img.height = static_cast<std::uint32_t>(TJSCALED(header->height, scale));
  img.channels = 3;
  resize_fresh(img.pixels, img.stride() * img.height);
  // Progressive files with thousands of scans are a known way to make the
  // decoder spin for minutes; such files are refused. Damaged data (even
  // what the library would only warn about) stops the print with its text.
  const int flags = TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING;
  if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), img.pixels.data(),
                    static_cast<int>(img.width), 0, static_cast<int>(img.height), TJPF_RGB, flags) != 0) {
    return jpeg_error(handle.get());
  }
  return apply_orientation(std::move(img), orientation);
}

}  // namespace

Result<ImageInfo> probe_image(std::span<const std::uint8_t> bytes) {
  ImageInfo info{};
  if (is_png(bytes)) {
    spng_ihdr ihdr{};
    auto ctx = open_png(bytes, ihdr);
    if (!ctx) return Error{ctx.error()};
    info.format = ImageFormat::Png;
    info.width = ihdr.width;
    info.height = ihdr.height;
    return info;
  }
  if (is_jpeg(bytes)) {
    TjHandle handle(tjInitDecompress());
    if (!handle) return fail("Not enough memory to decode the image");
    auto header = read_jpeg_header(handle.get(), bytes);
    if (!header) return Error{header.error()};
    info.format = ImageFormat::Jpeg;
    info.orientation = jpeg_orientation(bytes);
    info.width = static_cast<std::uint32_t>(header->width);
    info.height = static_cast<std::uint32_t>(header->height);
    if (swaps_axes(info.orientation)) std::swap(info.width, info.height);
    return info;
  }
  return fail(kUnknownFormat);
}

Result<Image> decode_image(std::span<const std::uint8_t> bytes, std::uint32_t min_width, std::uint32_t min_height) {
  if (is_png(bytes)) return decode_png(bytes);
  if (is_jpeg(bytes)) return decode_jpeg(bytes, min_width, min_height);
  return fail(kUnknownFormat);
}

int jpeg_orientation(std::span<const std::uint8_t> bytes) {
  // libexif finds the APP1 segment itself when handed the file from its start.
  ExifData* data = exif_data_new();
  if (!data) return 1;
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_option(data, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  // Only the segments before the image data can hold EXIF; the rest of a
  // large file is never looked at.
  const auto size = static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), 1u << 30));
  exif_data_load_data(data, bytes.data(), size);
  int orientation = 1;
  if (ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
      e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data && e->size >= 2) {
    const int v = exif_get_short(e->data, exif_data_get_byte_order(data));
    if (v >= 1 && v <= 8) orientation = v;
  }
  exif_data_unref(data);
  return orientation;
}

Image apply_orientation(Image src, int orientation) {
  if (orientation <= 1 || orientation > 8) return src;
  const std::uint32_t w = src.width, h = src.height, ch = src.channels;
  Image out;
  out.channels = ch;
  out.width = swaps_axes(orientation) ? h : w;
  out.height = swaps_axes(orientation) ? w : h;
  resize_fresh(out.pixels, src.pixels.size());
  // For each source pixel (x, y), where it lands in the upright picture.
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = src.pixels.data() + std::size_t{y} * src.stride();
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t dx = x, dy = y;
      switch (orientation) {
        case 2: dx = w - 1 - x; break;                  // mirrored left to right
        case 3: dx = w - 1 - x; dy = h - 1 - y; break;  // half a turn
        case 4: dy = h - 1 - y; break;                  // mirrored top to bottom
        case 5: dx = y; dy = x; break;                  // mirrored along the main diagonal
        case 6: dx = h - 1 - y; dy = x; break;          // a quarter turn clockwise
        case 7: dx = h - 1 - y; dy = w - 1 - x; break;  // mirrored along the other diagonal
        case 8: dx = y; dy = w - 1 - x; break;          // a quarter turn anticlockwise
        default: break;
      }
      std::memcpy(out.pixels.data() + std::size_t{dy} * out.stride() + std::size_t{dx} * ch, row + std::size_t{x} * ch,
                  ch);
    }
  }
  return out;
}

}  // namespace lumora::printing
