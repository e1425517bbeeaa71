#pragma once
// libjpeg set up as the printing code sets it up for a reduced-scale decode, for
// the tests and the fuzz target that hold the two-thread decoder to
// libjpeg's own result.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstdint>
#include <span>

namespace lumora::testing {

// A libjpeg decoder whose errors jump back to `jump` (set by the caller
// before `read_header`) and which notes warnings of lost pixels.
struct LibjpegSession {
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  std::jmp_buf jump{};
  bool lost = false;

  LibjpegSession() {
    c.err = jpeg_std_error(&err);
    c.client_data = this;
    err.error_exit = [](j_common_ptr p) { std::longjmp(static_cast<LibjpegSession*>(p->client_data)->jump, 1); };
    err.emit_message = [](j_common_ptr p, int level) {
      const int code = p->err->msg_code;
      if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC ||
                        code == JWRN_HUFF_BAD_CODE)) {
        static_cast<LibjpegSession*>(p->client_data)->lost = true;
      }
    };
    jpeg_create_decompress(&c);
  }
  LibjpegSession(const LibjpegSession&) = delete;
  LibjpegSession& operator=(const LibjpegSession&) = delete;
  ~LibjpegSession() { jpeg_destroy_decompress(&c); }

  // The header, set up for an RGB decode at scale_num/8 (an eighth unless said).
  void read_header(std::span<const std::uint8_t> jpeg, unsigned scale_num = 1) {
    jpeg_mem_src(&c, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&c, TRUE);
    c.scale_num = scale_num;
    c.scale_denom = 8;
    c.out_color_space = JCS_EXT_RGB;
    jpeg_calc_output_dimensions(&c);
  }
  // The picture data after the header.
  std::span<const std::uint8_t> picture_data() const { return {c.src->next_input_byte, c.src->bytes_in_buffer}; }
};

}  // namespace lumora::testing
