#pragma once
// Pixel buffers passed between the print steps: plain sizes and bytes, no I/O.
#include <cstdint>
#include <functional>
#include <vector>

namespace lumora::printing {

// 8-bit pixels, rows top to bottom without padding: RGB (3 channels) for
// opaque images, RGBA (4) otherwise.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 4;
  std::vector<std::uint8_t> pixels;

  std::size_t stride() const { return std::size_t{width} * channels; }
};

// A rectangle of a picture's pixels (as seen upright, unless said otherwise).
struct PixelRect {
  std::uint32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
};

// An RGBA picture produced a row at a time, so that a large raster that is
// mostly blank never has to exist in memory as a whole. `row` writes row `y`
// (width × 4 bytes) to `out`; it may be called from several threads at once.
// A picture that is grey already may also give `grey_row`: row `y` as one
// byte a pixel (width bytes), each the luma of what `row` gives there, so
// that a grey file is written without making and reading colour rows.
struct RowSource {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::function<void(std::uint32_t y, std::uint8_t* out)> row;
  std::function<void(std::uint32_t y, std::uint8_t* out)> grey_row;
};

// Told of a picture's rows while a decoder writes them into the buffer of
// the picture it returns, top to bottom and already upright, so that other
// work can read the rows above while the ones below are still being decoded.
// The calls come from the decoding thread.
class RowWatcher {
 public:
  // `image` has its size and its buffer; no row is written yet. Both stay as
  // they are until end().
  virtual void start(const Image& image) = 0;
  // Rows [0, rows) are written.
  virtual void rows_done(std::uint32_t rows) = 0;
  // The decode is over: with every row written when `complete`, failed
  // otherwise. Once this returns, the picture may be moved or freed.
  virtual void end(bool complete) = 0;

 protected:
  ~RowWatcher() = default;
};

// The largest image or sheet the host agrees to hold in memory, in pixels.
// Generous for any camera or scanner, small enough that a hostile header or an
// absurd paper size is refused before anything is allocated.
constexpr std::uint64_t kMaxPixels = 200'000'000;

}  // namespace lumora::printing
