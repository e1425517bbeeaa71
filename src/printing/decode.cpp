#include "printing/decode.hpp"

// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <libexif/exif-data.h>
#include <spng.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "printing/jpeg_reduced.hpp"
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

// What is wrong with the file, in words an operator can pass on.
Error png_error(int code) {
  switch (code) {
    case SPNG_EMEM: return fail("Not enough memory to decode the image");
    case SPNG_ECHUNK_CRC: return fail("The PNG image is damaged (bad checksum)");
    case SPNG_IO_EOF:
    case SPNG_EOF:
    case SPNG_EIDAT_TOO_SHORT: return fail("The PNG image is damaged (the file ends before the picture does)");
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB:
    case SPNG_EFILTER: return fail("The PNG image is damaged (its compressed picture data is corrupt)");
    case SPNG_ECHUNK_LIMITS: return fail("The PNG image is damaged (it holds oversized extra data)");
    default: return fail(std::string("The PNG image is damaged (") + spng_strerror(code) + ")");
  }
}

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

// --- JPEG (libjpeg) --------------------------------------------------------
// The libjpeg interface rather than TurboJPEG's: it tells a warning that loses
// pixels (a file cut short) from one that loses none (stray bytes between
// segments), says whether CMYK data is stored the Adobe way, and decodes at a
// reduced DCT scale row by row.

// Progressive files with thousands of scans are a known way to make the
// decoder spin for minutes; such files are refused.
constexpr int kMaxScans = 500;
// What the decoder may allocate for a progressive file's coefficients, which
// it keeps at full size whatever the output scale: enough for a 300-megapixel
// panorama, refused beyond that rather than swapping the counter PC to death.
constexpr long kJpegWorkingMemory = 1L << 30;

struct JpegState {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  int error_code = 0;  // libjpeg's message code of the fatal error
  char error_text[JMSG_LENGTH_MAX] = {};
  int lost_data_code = 0;  // the first warning that means pixels are missing
  bool too_many_scans = false;
  bool created = false;

  std::span<const std::uint8_t> bytes;
  // When set, the picture data goes on after `bytes` in this file.
  platform::FileReader* more = nullptr;
  jpeg_source_mgr source{};
  std::vector<std::uint8_t> piece;
  // The picture data whole, for the two-thread decode at 1/8; not zeroed
  // first, as it is written once.
  std::optional<FreshBuffer> picture_data;
  std::string read_error;  // the file could not be read to its end
  bool header_only = false;
  std::uint32_t need_width = 0, need_height = 0;
  // The part to decode, in upright full-size pixels, and the EXIF
  // orientation that turns the stored picture upright; once decoded, where
  // the decoded rows and columns lie at the output scale, as stored.
  std::optional<PixelRect> part;
  int orientation = 1;
  std::uint32_t part_x = 0, part_y = 0, whole_width = 0, whole_height = 0;
  Image image;
  // Told of the rows of `image` while they are written, when set and
  // `watching`.
  RowWatcher* watcher = nullptr;
  bool watching = false;
  std::vector<std::uint8_t> cmyk_row;
  bool adobe = false;
  std::string refusal;  // set when the picture is refused before decoding

  ~JpegState() {
    // The watcher may still read the rows; it must be done before they go.
    if (watching) watcher->end(false);
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

JpegState& state_of(j_common_ptr c) { return *static_cast<JpegState*>(c->client_data); }

[[noreturn]] void on_jpeg_error(j_common_ptr c) {
  JpegState& s = state_of(c);
  s.error_code = c->err->msg_code;
  c->err->format_message(c, s.error_text);
  std::longjmp(s.jump, 1);
}

void on_jpeg_message(j_common_ptr c, int level) {
  if (level >= 0) return;  // trace output
  ++c->err->num_warnings;
  switch (c->err->msg_code) {
    // Pixels are missing or wrong: the decoder would paint grey or garbage
    // where the data should be.
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
      if (!state_of(c).lost_data_code) state_of(c).lost_data_code = c->err->msg_code;
      break;
    // Stray bytes before a marker, unknown revisions or colour transforms,
    // a damaged colour profile: the picture itself is whole.
    default: break;
  }
}

void on_jpeg_progress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > kMaxScans) {
    JpegState& s = state_of(c);
    s.too_many_scans = true;
    std::longjmp(s.jump, 1);
  }
}

// Decoded pixels kept on each side of a part, at the output scale: more than
// the colour smoothing's reach and a block's width.
constexpr std::uint32_t kPartMargin = 16;

// Where the point (x, y) of a picture stored `w` × `h` lands when turned
// upright from EXIF orientation `o`, in continuous coordinates (a pixel's
// corner, not its index).
std::pair<std::uint64_t, std::uint64_t> turned_point(int o, std::uint64_t w, std::uint64_t h, std::uint64_t x,
                                                     std::uint64_t y) {
  switch (o) {
    case 2: return {w - x, y};
    case 3: return {w - x, h - y};
    case 4: return {x, h - y};
    case 5: return {y, x};
    case 6: return {h - y, x};
    case 7: return {h - y, w - x};
    case 8: return {y, w - x};
    default: return {x, y};
  }
}

// The orientation that turns an upright picture back as it is stored: every
// one undoes itself except the two quarter turns, which undo each other.
int inverse_orientation(int o) { return o == 6 ? 8 : o == 8 ? 6 : o; }

// A rectangle of a picture stored `w` × `h`, turned as turned_point turns
// its corners.
PixelRect turned_rect(int o, std::uint32_t w, std::uint32_t h, const PixelRect& r) {
  const auto [ax, ay] = turned_point(o, w, h, r.x, r.y);
  const auto [bx, by] = turned_point(o, w, h, std::uint64_t{r.x} + r.width, std::uint64_t{r.y} + r.height);
  return {static_cast<std::uint32_t>(std::min(ax, bx)), static_cast<std::uint32_t>(std::min(ay, by)),
          static_cast<std::uint32_t>(ax > bx ? ax - bx : bx - ax),
          static_cast<std::uint32_t>(ay > by ? ay - by : by - ay)};
}

// The picture data from the file, a piece at a time after the first piece.
// At the end of the data, libjpeg's own sources warn and hand the decoder an
// end-of-image marker; so does this one.
constexpr std::size_t kFilePiece = std::size_t{128} << 10;

boolean fill_from_file(j_decompress_ptr c) {
  JpegState& s = state_of(reinterpret_cast<j_common_ptr>(c));
  std::size_t got = 0;
  if (s.more) {
    if (s.piece.empty()) s.piece.resize(kFilePiece);
    bool failed = false;
    {
      // Gone before the jump below, which runs no destructors.
      auto r = s.more->read(s.piece.data(), s.piece.size());
      if (r) {
        got = *r;
      } else {
        s.read_error = r.error();
        failed = true;
      }
    }
    if (failed) std::longjmp(s.jump, 1);
  }
  if (got == 0) {
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    WARNMS(c, JWRN_JPEG_EOF);
    s.source.next_input_byte = kEnd;
    s.source.bytes_in_buffer = 2;
    return TRUE;
  }
  s.source.next_input_byte = s.piece.data();
  s.source.bytes_in_buffer = got;
  return TRUE;
}

void skip_in_file(j_decompress_ptr c, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& src = *c->src;
  while (static_cast<unsigned long>(count) > src.bytes_in_buffer) {
    count -= static_cast<long>(src.bytes_in_buffer);
    (void)src.fill_input_buffer(c);
  }
  src.next_input_byte += count;
  src.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void use_file_source(JpegState& s) {
  s.source.init_source = [](j_decompress_ptr) {};
  s.source.fill_input_buffer = fill_from_file;
  s.source.skip_input_data = skip_in_file;
  s.source.resync_to_restart = jpeg_resync_to_restart;
  s.source.term_source = [](j_decompress_ptr) {};
  s.source.next_input_byte = s.bytes.data();
  s.source.bytes_in_buffer = s.bytes.size();
  s.cinfo.src = &s.source;
}

// The smallest n/8 (n = 1 … 8) at which the picture keeps at least the needed
// size in each direction; full size when no size is asked for.
unsigned reduced_scale(std::uint32_t w, std::uint32_t h, std::uint32_t need_w, std::uint32_t need_h) {
  if (need_w == 0 && need_h == 0) return 8;
  for (unsigned n = 1; n < 8; ++n) {
    const std::uint64_t sw = (std::uint64_t{w} * n + 7) / 8, sh = (std::uint64_t{h} * n + 7) / 8;
    if (sw >= need_w && sh >= need_h) return n;
  }
  return 8;
}

// The picture data from where libjpeg's source stands to the file's end, in
// one buffer that the source then reads from; false when the file cannot be
// read (s.read_error says why).
bool gather_picture_data(JpegState& s) {
  if (s.more == nullptr) return true;
  const std::size_t have = s.source.bytes_in_buffer;
  std::size_t capacity = have + static_cast<std::size_t>(s.more->left()) + 1;
  std::optional<FreshBuffer> buffer(std::in_place, capacity);
  std::memcpy(buffer->data(), s.source.next_input_byte, have);
  std::size_t size = have;
  for (;;) {
    if (size == capacity) {
      // The file grew since it was opened.
      capacity += kFilePiece;
      std::optional<FreshBuffer> larger(std::in_place, capacity);
      std::memcpy(larger->data(), buffer->data(), size);
      buffer = std::move(larger);
    }
    auto r = s.more->read(buffer->data() + size, capacity - size);
    if (!r) {
      s.read_error = r.error();
      return false;
    }
    if (*r == 0) break;
    size += *r;
  }
  s.picture_data = std::move(buffer);
  s.source.next_input_byte = s.picture_data->data();
  s.source.bytes_in_buffer = size;
  return true;
}

std::uint8_t mul255(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// Runs libjpeg on `s`. Errors inside libjpeg come back here by longjmp, so
// this frame holds nothing that needs destroying: everything lives in `s`.
bool run_jpeg(JpegState& s) {
  if (setjmp(s.jump)) return false;
  jpeg_create_decompress(&s.cinfo);
  s.created = true;
  s.cinfo.mem->max_memory_to_use = kJpegWorkingMemory;
  s.progress.progress_monitor = on_jpeg_progress;
  s.cinfo.progress = &s.progress;
  if (s.more) {
    use_file_source(s);
  } else {
    jpeg_mem_src(&s.cinfo, s.bytes.data(), static_cast<unsigned long>(s.bytes.size()));
  }
  jpeg_read_header(&s.cinfo, TRUE);
  const std::uint32_t w = s.cinfo.image_width, h = s.cinfo.image_height;
  if (w == 0 || h == 0) {
    s.refusal = "The image has no pixels (" + dimensions(w, h) + ")";
    return true;
  }
  if (s.header_only) return true;
  s.cinfo.scale_num = reduced_scale(w, h, s.need_width, s.need_height);
  s.cinfo.scale_denom = 8;
  const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
  s.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGB;
  jpeg_calc_output_dimensions(&s.cinfo);
  // The limit is on what is decoded: a panorama far over it still prints
  // when a reduced scale brings it under.
  if (auto ok = check_size(s.cinfo.output_width, s.cinfo.output_height); !ok) {
    s.refusal = ok.error();
    return true;
  }
  s.adobe = s.cinfo.saw_Adobe_marker;
  s.whole_width = s.cinfo.output_width;
  s.whole_height = s.cinfo.output_height;
  // The part's rows and columns at the output scale, with the margin.
  std::uint32_t x0 = 0, x1 = s.whole_width, y0 = 0, y1 = s.whole_height;
  if (s.part) {
    const bool turned = swaps_axes(s.orientation);
    if (std::uint64_t{s.part->x} + s.part->width > (turned ? h : w) ||
        std::uint64_t{s.part->y} + s.part->height > (turned ? w : h)) {
      s.refusal = "The part to decode does not lie inside the picture";
      return true;
    }
    const PixelRect stored = turned_rect(inverse_orientation(s.orientation), turned ? h : w, turned ? w : h, *s.part);
    const auto scaled = [](std::uint32_t v, std::uint32_t out, std::uint32_t in) {
      return static_cast<std::uint32_t>(std::uint64_t{v} * out / in);
    };
    const auto scaled_up = [](std::uint32_t v, std::uint32_t out, std::uint32_t in) {
      return static_cast<std::uint32_t>((std::uint64_t{v} * out + in - 1) / in);
    };
    x0 = scaled(stored.x, s.whole_width, w) - std::min(scaled(stored.x, s.whole_width, w), kPartMargin);
    y0 = scaled(stored.y, s.whole_height, h) - std::min(scaled(stored.y, s.whole_height, h), kPartMargin);
    x1 = std::min(s.whole_width, scaled_up(stored.x + stored.width, s.whole_width, w) + kPartMargin);
    y1 = std::min(s.whole_height, scaled_up(stored.y + stored.height, s.whole_height, h) + kPartMargin);
  }
  if (!cmyk && jpeg_reduced_handles(s.cinfo)) {
    if (!gather_picture_data(s)) return false;
    const std::span<const std::uint8_t> data(s.cinfo.src->next_input_byte, s.cinfo.src->bytes_in_buffer);
    // The part's pixels as jpeg_crop_scanline and jpeg_skip_scanlines give
    // them below: from a column at a unit's edge. Every unit is read either
    // way, so nothing is lost by reading them all.
    if (x0 > 0 || x1 < s.whole_width) {
      const auto unit = static_cast<std::uint32_t>(s.cinfo.min_DCT_scaled_size);
      const std::uint32_t align =
          s.cinfo.num_components == 1 ? unit : static_cast<std::uint32_t>(s.cinfo.max_h_samp_factor) * unit;
      x0 = x0 / align * align;
    } else {
      x0 = 0;
    }
    const PixelRect part{x0, y0, x1 - x0, y1 - y0};
    if (auto image = decode_jpeg_reduced(s.cinfo, data, jpeg_reduced_split(data), part)) {
      s.image = std::move(*image);
      s.part_x = x0;
      s.part_y = y0;
      return true;
    }
  }
  jpeg_start_decompress(&s.cinfo);
  if (x0 > 0 || x1 < s.whole_width) {
    // Moves the start left to a block boundary and widens to match.
    JDIMENSION offset = x0, width = x1 - x0;
    jpeg_crop_scanline(&s.cinfo, &offset, &width);
    x0 = offset;
  }
  s.part_x = x0;
  s.part_y = y0;
  s.image.width = s.cinfo.output_width;
  s.image.height = y1 - y0;
  s.image.channels = 3;
  resize_fresh(s.image.pixels, s.image.stride() * s.image.height);
  if (cmyk) s.cmyk_row.resize(std::size_t{s.image.width} * 4);
  // Rows written here are the picture's final rows only when it is whole and
  // upright as stored.
  if (s.watcher && s.orientation == 1 && y0 == 0 && y1 == s.whole_height && s.image.width == s.whole_width) {
    s.watching = true;
    s.watcher->start(s.image);
  }
  if (y0 > 0) jpeg_skip_scanlines(&s.cinfo, y0);
  while (s.cinfo.output_scanline < y1) {
    std::uint8_t* out = s.image.pixels.data() + std::size_t{s.cinfo.output_scanline - y0} * s.image.stride();
    JSAMPROW row = cmyk ? s.cmyk_row.data() : out;
    jpeg_read_scanlines(&s.cinfo, &row, 1);
    if (cmyk) {
      // Adobe's applications store CMYK inverted (255 is no ink), and say
      // so with their marker; other writers store ink amounts as they are.
      const std::uint8_t* p = s.cmyk_row.data();
      for (std::uint32_t x = 0; x < s.image.width; ++x, p += 4, out += 3) {
        const unsigned c = s.adobe ? p[0] : 255u - p[0], m = s.adobe ? p[1] : 255u - p[1];
        const unsigned y = s.adobe ? p[2] : 255u - p[2], k = s.adobe ? p[3] : 255u - p[3];
        out[0] = mul255(c, k);
        out[1] = mul255(m, k);
        out[2] = mul255(y, k);
      }
    }
    if (s.watching) s.watcher->rows_done(s.cinfo.output_scanline - y0);
  }
  // The rows below the part are still read: a file cut short or damaged there
  // is refused as it is when decoded whole.
  if (y1 < s.whole_height) jpeg_skip_scanlines(&s.cinfo, s.whole_height - y1);
  jpeg_finish_decompress(&s.cinfo);
  return true;
}

std::string jpeg_failure(const JpegState& s) {
  if (!s.read_error.empty()) return s.read_error;
  if (s.lost_data_code == JWRN_JPEG_EOF) return "The image is damaged: the JPEG file ends before the picture does";
  if (s.lost_data_code) return "The image is damaged: part of the JPEG picture data is corrupt";
  if (s.too_many_scans) {
    return "The JPEG image cannot be printed: it is stored in more than " + std::to_string(kMaxScans) + " passes";
  }
  switch (s.error_code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_TFILE_CREATE:
      return "The JPEG image is too large to print: decoding it needs more memory than the host allows";
    case JERR_NOT_COMPILED:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NO_ARITH_TABLE:
      return std::string("The JPEG image uses a kind of compression that cannot be printed (") + s.error_text + ")";
    case JERR_NO_SOI:
    case JERR_NO_IMAGE: return "The image is damaged: it is not a complete JPEG file";
    default: return std::string("The image is damaged: the JPEG data is corrupt (") + s.error_text + ")";
  }
}

std::unique_ptr<JpegState> jpeg_state(std::span<const std::uint8_t> bytes) {
  auto s = std::make_unique<JpegState>();
  s->cinfo.client_data = s.get();
  s->cinfo.err = jpeg_std_error(&s->errors);
  s->errors.error_exit = on_jpeg_error;
  s->errors.emit_message = on_jpeg_message;
  s->bytes = bytes;
  return s;
}

// `more`, when set, holds the rest of the file after `bytes`, which then
// hold at least every segment before the picture data.
// `part`, when set, is in upright full-size pixels and lies inside the picture.
Result<DecodedPart> decode_jpeg_part(std::span<const std::uint8_t> bytes, std::uint32_t min_width,
                                     std::uint32_t min_height, platform::FileReader* more,
                                     const std::optional<PixelRect>& part, RowWatcher* rows = nullptr) {
  const int orientation = jpeg_orientation(bytes);
  if (swaps_axes(orientation)) std::swap(min_width, min_height);
  auto s = jpeg_state(bytes);
  s->more = more;
  s->need_width = min_width;
  s->need_height = min_height;
  s->part = part;
  s->orientation = orientation;
  s->watcher = rows;
  const bool ran = run_jpeg(*s);
  if (s->watching) {
    s->watching = false;
    rows->end(ran && s->refusal.empty() && !s->lost_data_code);
  }
  if (!s->refusal.empty()) return fail(s->refusal);
  if (!ran || s->lost_data_code) return fail(jpeg_failure(*s));
  DecodedPart out;
  const PixelRect decoded = turned_rect(orientation, s->whole_width, s->whole_height,
                                        {s->part_x, s->part_y, s->image.width, s->image.height});
  out.x = decoded.x;
  out.y = decoded.y;
  out.whole_width = swaps_axes(orientation) ? s->whole_height : s->whole_width;
  out.whole_height = swaps_axes(orientation) ? s->whole_width : s->whole_height;
  out.image = apply_orientation(std::move(s->image), orientation);
  return out;
}

Result<Image> decode_jpeg(std::span<const std::uint8_t> bytes, std::uint32_t min_width, std::uint32_t min_height) {
  auto decoded = decode_jpeg_part(bytes, min_width, min_height, nullptr, std::nullopt);
  if (!decoded) return Error{decoded.error()};
  return std::move(decoded->image);
}

// A JPEG in part; any other image whole.
Result<DecodedPart> decode_any_part(std::span<const std::uint8_t> bytes, const std::optional<PixelRect>& part,
                                    std::uint32_t min_width, std::uint32_t min_height, RowWatcher* rows = nullptr) {
  if (is_jpeg(bytes)) return decode_jpeg_part(bytes, min_width, min_height, nullptr, part, rows);
  auto image = decode_image(bytes, min_width, min_height);
  if (!image) return Error{image.error()};
  DecodedPart out;
  out.whole_width = image->width;
  out.whole_height = image->height;
  out.image = std::move(*image);
  return out;
}

// The header alone. No size limit here: what counts is the size a later
// decode at a reduced scale produces.
Result<ImageInfo> probe_jpeg(std::span<const std::uint8_t> bytes) {
  auto s = jpeg_state(bytes);
  s->header_only = true;
  if (!run_jpeg(*s)) return fail(jpeg_failure(*s));
  if (!s->refusal.empty()) return fail(s->refusal);
  ImageInfo info{};
  info.format = ImageFormat::Jpeg;
  info.width = s->cinfo.image_width;
  info.height = s->cinfo.image_height;
  info.orientation = jpeg_orientation(bytes);
  if (swaps_axes(info.orientation)) std::swap(info.width, info.height);
  return info;
}

// Whether every segment before a JPEG's picture data (its header, EXIF
// block and tables) lies within `head`.
bool jpeg_header_within(std::span<const std::uint8_t> head) {
  std::size_t at = 2;
  for (;;) {
    while (at < head.size() && head[at] == 0xFF && at + 1 < head.size() && head[at + 1] == 0xFF) ++at;
    if (at + 2 > head.size() || head[at] != 0xFF) return false;
    const std::uint8_t marker = head[at + 1];
    if (marker == 0xDA) return true;  // start of scan: the picture data follows
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (at + 4 > head.size()) return false;
    at += 2 + ((std::size_t{head[at + 2]} << 8) | head[at + 3]);
  }
}

}  // namespace

Result<PhotoFile> PhotoFile::open(const std::string& path) {
  auto reader = platform::FileReader::open(path);
  if (!reader) return Error{reader.error()};
  std::vector<std::uint8_t> head(kFilePiece);
  std::size_t got = 0;
  while (got < head.size()) {
    auto r = reader->read(head.data() + got, head.size() - got);
    if (!r) return Error{r.error()};
    if (*r == 0) break;
    got += *r;
  }
  const bool whole = got < head.size();
  head.resize(got);
  return PhotoFile(std::move(*reader), std::move(head), whole);
}

PhotoFile::PhotoFile(platform::FileReader reader, std::vector<std::uint8_t> head, bool whole)
    : reader_(std::move(reader)), bytes_(std::move(head)), whole_(whole) {}

bool PhotoFile::streams() const { return !whole_ && is_jpeg(bytes_) && jpeg_header_within(bytes_); }

Result<void> PhotoFile::read_whole() {
  while (!whole_) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + kFilePiece);
    auto r = reader_.read(bytes_.data() + at, kFilePiece);
    if (!r) return Error{r.error()};
    bytes_.resize(at + *r);
    whole_ = *r == 0;
  }
  return {};
}

Result<ImageInfo> PhotoFile::probe() {
  if (!streams()) {
    if (auto ok = read_whole(); !ok) return Error{ok.error()};
  }
  return probe_image(bytes_);
}

Result<Image> PhotoFile::decode(std::uint32_t min_width, std::uint32_t min_height, RowWatcher* rows) {
  auto whole = decode_part(std::nullopt, min_width, min_height, rows);
  if (!whole) return Error{whole.error()};
  return std::move(whole->image);
}

Result<DecodedPart> PhotoFile::decode_region(const PixelRect& part, std::uint32_t min_width, std::uint32_t min_height) {
  return decode_part(part, min_width, min_height);
}

Result<DecodedPart> PhotoFile::decode_part(const std::optional<PixelRect>& part, std::uint32_t min_width,
                                           std::uint32_t min_height, RowWatcher* rows) {
  if (decoded_) return fail("The photo file was already decoded");
  decoded_ = true;
  if (streams()) return decode_jpeg_part(bytes_, min_width, min_height, &reader_, part, rows);
  if (auto ok = read_whole(); !ok) return Error{ok.error()};
  return decode_any_part(bytes_, part, min_width, min_height, rows);
}

Result<DecodedPart> decode_region(std::span<const std::uint8_t> bytes, const PixelRect& part, std::uint32_t min_width,
                                  std::uint32_t min_height) {
  return decode_any_part(bytes, part, min_width, min_height);
}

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
  if (is_jpeg(bytes)) return probe_jpeg(bytes);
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
      // One turn a line: the switch reads as the table it is.
      // clang-format off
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
      // clang-format on
      std::memcpy(out.pixels.data() + std::size_t{dy} * out.stride() + std::size_t{dx} * ch, row + std::size_t{x} * ch,
                  ch);
    }
  }
  return out;
}

}  // namespace lumora::printing
