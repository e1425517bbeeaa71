#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "printing/image.hpp"

namespace lumora::printing {

// Lanczos-3 resampling to exactly `width` × `height` (both at least 1), each
// channel on its own, in the image's own channel layout.
Image resample_lanczos3(const Image& src, std::uint32_t width, std::uint32_t height);

// A part of a source image, in (possibly fractional) pixels; it lies inside
// the image and is at least one pixel wide and high.
struct SourceWindow {
  double x = 0, y = 0;
  double width = 0, height = 0;
};

// The same for the window of `src` alone: pixels outside it never contribute,
// so a window of whole pixels gives exactly that part cut out and resampled.
Image resample_lanczos3(const Image& src, const SourceWindow& window, std::uint32_t width, std::uint32_t height);

// resample_lanczos3 to `width` × `height` while the picture is being decoded:
// handed to a decoder as its RowWatcher, it makes each output row on a helper
// thread as soon as the source rows that row reads are written. A decoder
// that runs on one core (libjpeg) leaves the other idle, and the resample,
// otherwise a step of its own after the decode, then costs little more than
// its last rows. The pixels are resample_lanczos3's.
class ResampleWhileDecoding final : public RowWatcher {
 public:
  ResampleWhileDecoding(std::uint32_t width, std::uint32_t height);
  ~ResampleWhileDecoding();
  ResampleWhileDecoding(const ResampleWhileDecoding&) = delete;
  ResampleWhileDecoding& operator=(const ResampleWhileDecoding&) = delete;
  ResampleWhileDecoding(ResampleWhileDecoding&&) = delete;
  ResampleWhileDecoding& operator=(ResampleWhileDecoding&&) = delete;

  void start(const Image& image) override;
  void rows_done(std::uint32_t rows) override;
  // On a complete decode, makes the rows the helper has not made yet on this
  // thread too.
  void end(bool complete) override;

  // The resampled picture once a decode has started it and completed;
  // nothing otherwise (no decode told of its rows, the decode failed, or the
  // picture already had the size), and then the caller resamples itself.
  std::optional<Image> take();

 private:
  struct Work;
  std::uint32_t width_;
  std::uint32_t height_;
  std::unique_ptr<Work> work_;
  std::optional<Image> done_;
};

// Nearest-neighbour resampling to `width` × `height` as RGBA: every target
// pixel copies one source pixel, so hard edges stay hard.
Image resample_nearest_rgba(const Image& src, std::uint32_t width, std::uint32_t height);

}  // namespace lumora::printing
