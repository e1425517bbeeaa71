#include "printing/sheet.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "printing/color.hpp"

namespace lumora::printing {
namespace {
constexpr double kCmPerInch = 2.54;

std::uint32_t cm_to_px(double cm) { return px(cm / kCmPerInch * kPixelsPerInch); }

std::uint32_t minus_or_zero(std::uint32_t a, std::uint64_t b) { return a > b ? static_cast<std::uint32_t>(a - b) : 0; }
}  // namespace

std::uint32_t px(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  const double r = std::round(v);
  return r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
}

SheetLayout layout_sheet(const SheetLayoutInput& in) {
  SheetLayout l;
  l.width = px(in.paperWidthIn * kPixelsPerInch);
  l.height = px(in.paperLengthIn * kPixelsPerInch);
  l.border = px(std::max(in.borderIn, 0.0) * kPixelsPerInch);
  l.gap = cm_to_px(std::max(in.marginCm, 0.0));
  l.usable_width = minus_or_zero(l.width, 2 * std::uint64_t{l.border});
  l.usable_height = minus_or_zero(l.height, 2 * std::uint64_t{l.border});
  if (in.photoWidthCm && in.photoLengthCm) {
    l.cell_width = cm_to_px(*in.photoWidthCm);
    l.cell_height = cm_to_px(*in.photoLengthCm);
  } else {
    l.cell_width = l.usable_width;
    l.cell_height = l.usable_height;
  }
  // Copies go left to right, rows top to bottom; a copy that would cross the
  // right limit starts a new row, one that would cross the bottom limit (or a
  // cell wider than the usable width) ends the sheet. That is a grid of
  // columns × rows cells filled in order. Sums are 64-bit so that absurd
  // sizes cannot wrap around into a wrong layout. A cell without area draws
  // nothing, so it places nothing.
  if (l.cell_width == 0 || l.cell_height == 0 || l.cell_width > l.usable_width || l.cell_height > l.usable_height) {
    return l;
  }
  const std::uint64_t step_x = std::uint64_t{l.cell_width} + l.gap;
  const std::uint64_t step_y = std::uint64_t{l.cell_height} + l.gap;
  l.columns = 1 + (l.usable_width - l.cell_width) / step_x;
  l.rows = 1 + (l.usable_height - l.cell_height) / step_y;
  l.placed = std::min<std::uint64_t>(in.copies, l.columns * l.rows);
  return l;
}

Fit fit_photo(std::uint32_t iw, std::uint32_t ih, std::uint32_t cell_width, std::uint32_t cell_height) {
  const double s = std::min(static_cast<double>(cell_width) / iw, static_cast<double>(cell_height) / ih);
  Fit f;
  f.width = std::max<std::uint32_t>(px(iw * s), 1);
  f.height = std::max<std::uint32_t>(px(ih * s), 1);
  f.x_offset = cell_width > f.width ? (cell_width - f.width) / 2 : 0;
  f.y_offset = cell_height > f.height ? (cell_height - f.height) / 2 : 0;
  return f;
}

Result<void> check_sheet_size(const SheetLayout& layout) {
  const std::uint64_t pixels = std::uint64_t{layout.width} * layout.height;
  if (pixels == 0) {
    return fail("The sheet has no pixels: the paper size " + std::to_string(layout.width) + " × " +
                std::to_string(layout.height) + " pixels at 300 pixels per inch is empty");
  }
  if (pixels > kMaxPixels) {
    return fail("The sheet of " + std::to_string(layout.width) + " × " + std::to_string(layout.height) +
                " pixels is larger than the limit of " + std::to_string(kMaxPixels / 1'000'000) +
                " megapixels; check the paper size");
  }
  return {};
}

namespace {
// Both sides of every cell along one axis: `cells` cells from `start`, one
// every `step`, each `size` long. Positions off the sheet are left out (the
// one before a cell at 0 wraps around to far beyond it); with a gap of one
// pixel a cell's far side is the next one's near side, kept once.
std::vector<std::uint32_t> guide_lines(std::uint64_t start, std::uint64_t step, std::uint64_t size, std::uint64_t cells,
                                       std::uint32_t limit) {
  std::vector<std::uint32_t> lines;
  for (std::uint64_t i = 0; i < cells; ++i) {
    const std::uint64_t near = start + i * step;
    for (const std::uint64_t at : {near - 1, near + size}) {
      if (at < limit) lines.push_back(static_cast<std::uint32_t>(at));
    }
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}
}  // namespace

Sheet::Sheet(const SheetLayout& layout, const Fit& fit, const Image& photo, bool greyscale, bool cut_guides)
    : layout_(layout), fit_(fit), greyscale_(greyscale) {
  grey_tile_.channels = 1;
  if (layout.placed == 0 || photo.width == 0 || photo.height == 0) {
    layout_.placed = 0;
    return;
  }
  if (cut_guides) {
    const std::uint64_t columns = std::min(layout.columns, layout.placed);
    const std::uint64_t rows = (layout.placed + layout.columns - 1) / layout.columns;
    guide_columns_ = guide_lines(layout.border, std::uint64_t{layout.cell_width} + layout.gap, layout.cell_width,
                                 columns, layout.width);
    guide_rows_ = guide_lines(layout.border, std::uint64_t{layout.cell_height} + layout.gap, layout.cell_height, rows,
                              layout.height);
  }
  // Every copy is the same photo over the same white, so the blended (and
  // greyed) tile is made once. Greying only the tile gives the same sheet as
  // greying it all, as white stays white.
  tile_.width = photo.width;
  tile_.height = photo.height;
  tile_.channels = 4;
  tile_.pixels.resize(tile_.stride() * tile_.height);
  const std::size_t n = std::size_t{photo.width} * photo.height;
  const std::uint8_t* s = photo.pixels.data();
  std::uint8_t* d = tile_.pixels.data();
  for (std::size_t i = 0; i < n; ++i, s += photo.channels, d += 4) {
    const unsigned a = photo.channels == 4 ? s[3] : 255u;
    for (int c = 0; c < 3; ++c) d[c] = over_white(s[c], a);
    d[3] = 255;
  }
  if (!greyscale) return;
  apply_greyscale(tile_);
  grey_tile_.width = tile_.width;
  grey_tile_.height = tile_.height;
  grey_tile_.pixels.resize(grey_tile_.stride() * grey_tile_.height);
  for (std::size_t i = 0; i < n; ++i) grey_tile_.pixels[i] = tile_.pixels[i * 4];
}

void Sheet::row(std::uint32_t y, std::uint8_t* out) const { fill_row(y, out, tile_, 4); }

void Sheet::grey_row(std::uint32_t y, std::uint8_t* out) const { fill_row(y, out, grey_tile_, 1); }

void Sheet::fill_row(std::uint32_t y, std::uint8_t* out, const Image& tile, std::size_t channels) const {
  const std::size_t stride = std::size_t{layout_.width} * channels;
  const std::size_t colours = std::min<std::size_t>(channels, 3);
  std::memset(out, 255, stride);
  // The guides first, so that the photos cover them wherever they meet. Grey
  // is grey in either colour mode.
  if (std::binary_search(guide_rows_.begin(), guide_rows_.end(), y)) {
    for (std::size_t i = 0; i < stride; i += channels) std::memset(out + i, kCutGuideGrey, colours);
  } else {
    for (const std::uint32_t x : guide_columns_) std::memset(out + std::size_t{x} * channels, kCutGuideGrey, colours);
  }
  if (layout_.placed == 0 || y < layout_.border) return;
  const std::uint64_t step_y = std::uint64_t{layout_.cell_height} + layout_.gap;
  const std::uint64_t cell_row = (y - layout_.border) / step_y;
  if (cell_row >= layout_.rows) return;
  const std::uint64_t first = cell_row * layout_.columns;
  if (first >= layout_.placed) return;
  const std::uint64_t top = layout_.cell_y(first) + fit_.y_offset;
  if (y < top || y >= top + tile.height) return;
  const std::uint8_t* src = tile.pixels.data() + (y - top) * tile.stride();
  const std::uint64_t count = std::min(layout_.columns, layout_.placed - first);
  for (std::uint64_t i = first; i < first + count; ++i) {
    const std::uint64_t x0 = layout_.cell_x(i) + fit_.x_offset;
    if (x0 >= layout_.width) break;
    const std::uint64_t w = std::min<std::uint64_t>(tile.width, layout_.width - x0);
    std::memcpy(out + x0 * channels, src, w * channels);
  }
}

RowSource Sheet::rows() const {
  RowSource source{layout_.width, layout_.height, [this](std::uint32_t y, std::uint8_t* out) { row(y, out); }, {}};
  if (greyscale_) source.grey_row = [this](std::uint32_t y, std::uint8_t* out) { grey_row(y, out); };
  return source;
}

Image Sheet::raster() const {
  Image sheet;
  sheet.width = layout_.width;
  sheet.height = layout_.height;
  sheet.channels = 4;
  sheet.pixels.resize(sheet.stride() * sheet.height);
  for (std::uint32_t y = 0; y < sheet.height; ++y) row(y, sheet.pixels.data() + std::size_t{y} * sheet.stride());
  return sheet;
}

}  // namespace lumora::printing
