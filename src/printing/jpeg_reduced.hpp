#pragma once
// A JPEG decoded at an eighth or a quarter of its size with its picture data
// split between two threads.
//
// A sheet of photos needs a camera photo at 1/8 or 1/4 scale (a passport
// cell cut from a 24 MP photo takes a quarter). libjpeg gives those scales
// cheaply except for one step, reading the Huffman-coded data, which takes
// most of the time and runs on one core: a photo without restart markers
// cannot be cut anywhere a decoder could start. This decoder reads the first
// half on one thread and, on another, the second half from a guess at where
// a block starts. Huffman codes fall back into step with the true code
// boundaries after a few codes, so where the first thread crosses a point
// the second one decoded from, every block from there on is known; only the
// DC values need the first half's running sums, which are added when the
// two halves are joined. No library offers this; the rest of libjpeg's
// reduced-scale pipeline (its 1 × 1, 2 × 2 and 4 × 4 inverse DCTs and colour
// conversion) is reproduced exactly, so the pixels are libjpeg's own, byte
// for byte.
//
// It handles what cameras and phones write: baseline 8-bit Huffman coding in
// one scan without restart markers, colour as YCbCr 4:2:0 or 4:4:4, or grey.
// Anything else, and any irregularity in the data, returns nothing: libjpeg
// then decodes the file as before and says what is wrong with it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <optional>
#include <span>

#include "printing/image.hpp"

namespace lumora::printing {

// `header` is libjpeg's state after jpeg_read_header and
// jpeg_calc_output_dimensions for a 1/8- or 2/8-scale decode to JCS_EXT_RGB; `data`
// holds the file's bytes from the first byte of picture data to the end.
// The second thread starts `split` bytes into `data`; 0 decodes on this
// thread alone. Gives 8-bit RGB of libjpeg's output size, or of the part
// `part` (in output pixels, as stored; it must lie inside) of it.
std::optional<Image> decode_jpeg_reduced(const jpeg_decompress_struct& header, std::span<const std::uint8_t> data,
                                         std::size_t split, const std::optional<PixelRect>& part = std::nullopt);

// Whether decode_jpeg_reduced may take the picture `header` describes (its
// data can still be refused); false leaves it to libjpeg at once.
bool jpeg_reduced_handles(const jpeg_decompress_struct& header);

// Where decode_jpeg_reduced's second thread starts for `data`: half way, or 0
// when the data is too small for a second thread to pay off or there is no
// second core.
std::size_t jpeg_reduced_split(std::span<const std::uint8_t> data);

}  // namespace lumora::printing
