#pragma once
// Where the copies of a photo land on a sheet, in whole pixels at 300 ppi,
// and the sheet raster itself. No I/O here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "printing/image.hpp"
#include "support/result.hpp"

namespace lumora::printing {

constexpr double kPixelsPerInch = 300.0;

// Rounded half away from zero, limited to 0 … 4294967295 (NaN gives 0).
std::uint32_t px(double v);

struct SheetLayoutInput {
  double paperWidthIn = 0;
  double paperLengthIn = 0;
  std::optional<double> photoWidthCm;
  std::optional<double> photoLengthCm;
  std::uint32_t copies = 0;
  double marginCm = 0;
  double borderIn = 0;
};

struct SheetLayout {
  std::uint32_t width = 0, height = 0;  // W, H
  std::uint32_t border = 0, gap = 0;    // b, g
  std::uint32_t usable_width = 0, usable_height = 0;
  std::uint32_t cell_width = 0, cell_height = 0;
  // The copies fill `columns` × `rows` cells row by row; `placed` of them are
  // drawn, the rest are dropped.
  std::uint64_t columns = 0, rows = 0, placed = 0;

  // Top-left corner of the cell of copy `i` (< placed).
  std::uint64_t cell_x(std::uint64_t i) const { return border + (i % columns) * (std::uint64_t{cell_width} + gap); }
  std::uint64_t cell_y(std::uint64_t i) const { return border + (i / columns) * (std::uint64_t{cell_height} + gap); }
};

SheetLayout layout_sheet(const SheetLayoutInput& in);

// The drawn size of a `iw` × `ih` photo fitted into a cell, aspect kept.
struct Fit {
  std::uint32_t width = 0, height = 0;  // nw, nh
  std::uint32_t x_offset = 0, y_offset = 0;
};
Fit fit_photo(std::uint32_t iw, std::uint32_t ih, std::uint32_t cell_width, std::uint32_t cell_height);

// Refuses sheets with no pixels or more than kMaxPixels, before allocating.
Result<void> check_sheet_size(const SheetLayout& layout);

// The colour of the cut guides, light enough to vanish under the cut.
constexpr std::uint8_t kCutGuideGrey = 200;

// The sheet: white and opaque, with `photo` (already resampled to the size
// `fit` gives) blended over white in every placed cell at the fit's offsets,
// then greyscale if asked. With `cut_guides`, hairlines one pixel wide run
// across the whole sheet just outside every edge of the placed cells (the
// column before a cell's left edge, the one after its right edge, likewise for
// rows), beneath the photos. Held as the layout and one blended copy of the
// photo; its rows are made on demand, since a sheet is mostly white and the
// whole raster (35 MB for A4) costs more to fill than to compress.
class Sheet {
 public:
  Sheet(const SheetLayout& layout, const Fit& fit, const Image& photo, bool greyscale, bool cut_guides = false);
  void row(std::uint32_t y, std::uint8_t* out) const;
  // Of a greyscale sheet: row `y` as one byte a pixel, each what `row` gives
  // in all three colours there.
  void grey_row(std::uint32_t y, std::uint8_t* out) const;
  RowSource rows() const;  // refers to this sheet; with grey rows when greyscale
  Image raster() const;    // every row at once

 private:
  void fill_row(std::uint32_t y, std::uint8_t* out, const Image& tile, std::size_t channels) const;

  SheetLayout layout_;
  Fit fit_;
  Image tile_;  // the photo over white, RGBA, opaque
  bool greyscale_ = false;
  Image grey_tile_;  // of a greyscale sheet: the tile's one grey channel
  // Where the cut guides run, in increasing order; empty without guides.
  std::vector<std::uint32_t> guide_columns_, guide_rows_;
};

inline Image compose_sheet(const SheetLayout& layout, const Fit& fit, const Image& photo, bool greyscale,
                           bool cut_guides = false) {
  return Sheet(layout, fit, photo, greyscale, cut_guides).raster();
}

}  // namespace lumora::printing
