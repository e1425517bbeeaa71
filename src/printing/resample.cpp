// Hand-written: no Debian-packaged library offers a plain, dependency-light
// Lanczos-3 resize of a raw 8-bit buffer (libvips and ImageMagick bring
// whole image-processing stacks). The filter is separable: one horizontal and
// one vertical pass with weights computed once per output column and row.
#include "printing/resample.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/big_buffer.hpp"

namespace lumora::printing {
namespace {

constexpr double kLobes = 3.0;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos3(double x) { return std::abs(x) < kLobes ? sinc(x) * sinc(x / kLobes) : 0.0; }

// The contributing source pixels of every output pixel along one axis.
struct Taps {
  std::uint32_t base = 0;            // source index that `first` counts from
  std::vector<std::uint32_t> first;  // first source index per output pixel, from `base`
  std::vector<std::uint32_t> count;  // number of taps per output pixel
  std::vector<float> weights;        // `max_taps` per output pixel
  std::uint32_t max_taps = 0;
};

// `out` pixels from the source span [start, start + size) of an axis `in`
// pixels long. Only pixels the span touches contribute, so a cut-out is
// resampled as if it were a picture of its own; a span of whole pixels gives
// exactly the weights of that picture resampled.
Taps make_taps(std::uint32_t in, double start, double size, std::uint32_t out) {
  Taps t;
  t.base = static_cast<std::uint32_t>(std::floor(start));
  const double offset = start - t.base;
  const double limit = std::min<double>(in - t.base, std::ceil(offset + size));
  const double ratio = size / out;
  // When reducing, the filter is stretched so that every source pixel counts.
  const double stretch = std::max(ratio, 1.0);
  const double support = kLobes * stretch;
  t.max_taps = static_cast<std::uint32_t>(std::ceil(support) * 2 + 1);
  t.first.resize(out);
  t.count.resize(out);
  t.weights.assign(std::size_t{out} * t.max_taps, 0.0f);
  for (std::uint32_t o = 0; o < out; ++o) {
    const double centre = offset + (o + 0.5) * ratio;
    const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support)));
    const auto hi = static_cast<std::int64_t>(std::min(limit, std::ceil(centre + support)));
    std::uint32_t n = 0;
    double sum = 0.0;
    float* w = &t.weights[std::size_t{o} * t.max_taps];
    for (std::int64_t i = lo; i < hi && n < t.max_taps; ++i, ++n) {
      const double v = lanczos3((static_cast<double>(i) + 0.5 - centre) / stretch);
      w[n] = static_cast<float>(v);
      sum += v;
    }
    if (sum != 0.0) {
      for (std::uint32_t k = 0; k < n; ++k) w[k] = static_cast<float>(w[k] / sum);
    }
    t.first[o] = static_cast<std::uint32_t>(lo);
    t.count[o] = n;
  }
  return t;
}

std::uint8_t to_byte(float v) {
  v = std::clamp(v, 0.0f, 255.0f);
  return static_cast<std::uint8_t>(v + 0.5f);  // NOLINT(bugprone-incorrect-roundings): v is never negative here
}

// Four floats in one vector register: a pixel's channels (RGB padded, or
// RGBA), so that the horizontal pass adds whole pixels at once. GCC and
// Clang both know this type and use SSE for it on every x86-64.
using Pixel = float __attribute__((vector_size(16)));

// Output rows [from, to), each in two passes: a vertical one, a weighted sum
// of source rows over the columns [column, column + columns) along contiguous
// memory (which the compiler turns into vector code), then a horizontal one
// over that single row, a Pixel per column. Done row by row, the intermediate
// is one row that stays in the cache instead of a picture of floats that
// would be allocated, faulted in and zeroed for every call.
template <std::uint32_t CH>
struct RowMaker {
  const Image& src;
  const Taps& tx;
  const Taps& ty;
  std::uint32_t columns;
  Image& dst;
  std::vector<float> acc = std::vector<float>(std::size_t{columns} * CH);
  std::vector<Pixel> line = std::vector<Pixel>(columns);

  void rows(std::uint32_t from, std::uint32_t to);
};

template <std::uint32_t CH>
void RowMaker<CH>::rows(std::uint32_t from, std::uint32_t to) {
  const std::size_t stride = std::size_t{columns} * CH;
  const std::size_t skip = std::size_t{tx.base} * CH;
  for (std::uint32_t y = from; y < to; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* wy = &ty.weights[std::size_t{y} * ty.max_taps];
    for (std::uint32_t k = 0; k < ty.count[y]; ++k) {
      const std::uint8_t* row = src.pixels.data() + std::size_t{ty.base + ty.first[y] + k} * src.stride() + skip;
      const float wk = wy[k];
      for (std::size_t i = 0; i < stride; ++i) acc[i] += wk * static_cast<float>(row[i]);
    }
    const float* a = acc.data();
    for (std::uint32_t x = 0; x < columns; ++x, a += CH) {
      line[x] = CH == 4 ? Pixel{a[0], a[1], a[2], a[CH - 1]} : Pixel{a[0], a[1], a[2], 0.0f};
    }

    std::uint8_t* out = dst.pixels.data() + std::size_t{y} * dst.stride();
    for (std::uint32_t x = 0; x < dst.width; ++x) {
      const float* wx = &tx.weights[std::size_t{x} * tx.max_taps];
      const Pixel* p = line.data() + tx.first[x];
      Pixel sum = {};
      for (std::uint32_t k = 0, n = tx.count[x]; k < n; ++k) sum += wx[k] * p[k];
      for (std::uint32_t c = 0; c < CH; ++c) out[std::size_t{x} * CH + c] = to_byte(sum[c]);
    }
  }
}

// Only the columns the window touches go through the vertical pass.
std::uint32_t columns_read(const Image& src, const SourceWindow& window, const Taps& tx) {
  return static_cast<std::uint32_t>(
      std::min<double>(src.width - tx.base, std::ceil(window.x - tx.base + window.width)));
}

// Runs work(from, to) over [0, n), on two threads when the work is large.
template <class Work>
void split_rows(std::uint32_t n, std::uint64_t cost, Work work) {
  if (cost > (1u << 22) && n > 1) {
    std::jthread helper(work, n / 2, n);
    work(0, n / 2);
  } else {
    work(0, n);
  }
}

}  // namespace

Image resample_lanczos3(const Image& src, std::uint32_t width, std::uint32_t height) {
  return resample_lanczos3(src, SourceWindow{0, 0, static_cast<double>(src.width), static_cast<double>(src.height)},
                           width, height);
}

Image resample_lanczos3(const Image& src, const SourceWindow& window, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t ch = src.channels;
  const Taps tx = make_taps(src.width, window.x, window.width, width);
  const Taps ty = make_taps(src.height, window.y, window.height, height);
  const std::uint32_t columns = columns_read(src, window, tx);

  Image dst;
  dst.width = width;
  dst.height = height;
  dst.channels = ch;
  resize_fresh(dst.pixels, dst.stride() * height);
  const std::uint64_t cost =
      std::uint64_t{height} * (std::uint64_t{columns} * ch * ty.max_taps + std::uint64_t{width} * 4 * tx.max_taps);
  split_rows(height, cost, [&](std::uint32_t from, std::uint32_t to) {
    if (ch == 3)
      RowMaker<3>{src, tx, ty, columns, dst}.rows(from, to);
    else
      RowMaker<4>{src, tx, ty, columns, dst}.rows(from, to);
  });
  return dst;
}

// The rows are shared out through `next`: the helper takes them one by one
// from the top while the decoder writes, waiting when it catches up; at the
// end the decoder's thread takes them too, and nothing waits any more.
struct ResampleWhileDecoding::Work {
  Work(const Image& source, std::uint32_t width, std::uint32_t height)
      : src(source),
        tx(make_taps(source.width, 0, source.width, width)),
        ty(make_taps(source.height, 0, source.height, height)),
        columns(columns_read(
            source, SourceWindow{0, 0, static_cast<double>(source.width), static_cast<double>(source.height)}, tx)) {
    dst.width = width;
    dst.height = height;
    dst.channels = source.channels;
    resize_fresh(dst.pixels, dst.stride() * height);
  }

  // Makes rows taken from `next` until none is left; `wait` for source rows
  // not written yet (the helper), or not (after the decode).
  template <std::uint32_t CH>
  void make(bool wait) {
    RowMaker<CH> maker{src, tx, ty, columns, dst};
    for (;;) {
      const std::uint32_t y = next.fetch_add(1, std::memory_order_relaxed);
      if (y >= dst.height) return;
      if (wait && !wait_for(ty.base + ty.first[y] + ty.count[y])) return;
      maker.rows(y, y + 1);
    }
  }
  void make(bool wait) {
    if (dst.channels == 3) {
      make<3>(wait);
    } else {
      make<4>(wait);
    }
  }

  // Until the first `rows` source rows are written; false when the decode
  // was given up meanwhile.
  bool wait_for(std::uint32_t rows) {
    for (;;) {
      if (abandoned.load(std::memory_order_acquire)) return false;
      const std::uint32_t have = ready.load(std::memory_order_acquire);
      if (have >= rows) return true;
      // The decoder only wakes a helper that says it is waiting: a wake-up
      // is a system call, and it writes a row far more often than the
      // helper catches up with it.
      waiting.store(true, std::memory_order_seq_cst);
      if (ready.load(std::memory_order_seq_cst) == have && !abandoned.load(std::memory_order_seq_cst)) {
        ready.wait(have, std::memory_order_acquire);
      }
      waiting.store(false, std::memory_order_relaxed);
    }
  }

  void wake() {
    if (waiting.load(std::memory_order_seq_cst)) ready.notify_one();
  }

  const Image& src;
  const Taps tx;
  const Taps ty;
  const std::uint32_t columns;
  Image dst;
  std::atomic<std::uint32_t> ready{0};
  std::atomic<std::uint32_t> next{0};
  std::atomic<bool> abandoned{false};
  std::atomic<bool> waiting{false};
  std::jthread helper;  // last: it starts once everything above exists
};

ResampleWhileDecoding::ResampleWhileDecoding(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height) {}

ResampleWhileDecoding::~ResampleWhileDecoding() {
  if (work_) end(false);
}

void ResampleWhileDecoding::start(const Image& image) {
  if (work_ || (image.width == width_ && image.height == height_) || (image.channels != 3 && image.channels != 4)) {
    return;
  }
  work_ = std::make_unique<Work>(image, width_, height_);
  try {
    work_->helper = std::jthread([work = work_.get()] { work->make(true); });
  } catch (const std::system_error&) {
    // No second thread: every row is made at the end, as without this.
  }
}

void ResampleWhileDecoding::rows_done(std::uint32_t rows) {
  if (!work_) return;
  work_->ready.store(rows, std::memory_order_seq_cst);
  work_->wake();
}

void ResampleWhileDecoding::end(bool complete) {
  if (!work_) return;
  if (complete) {
    work_->ready.store(work_->src.height, std::memory_order_seq_cst);
    work_->wake();
    work_->make(false);
  } else {
    // A waiting helper wakes only to a changed count.
    work_->abandoned.store(true, std::memory_order_seq_cst);
    work_->ready.store(UINT32_MAX, std::memory_order_seq_cst);
    work_->ready.notify_one();
  }
  if (work_->helper.joinable()) work_->helper.join();
  if (complete) done_ = std::move(work_->dst);
  work_.reset();
}

std::optional<Image> ResampleWhileDecoding::take() { return std::exchange(done_, std::nullopt); }

Image resample_nearest_rgba(const Image& src, std::uint32_t width, std::uint32_t height) {
  Image dst;
  dst.width = width;
  dst.height = height;
  dst.channels = 4;
  dst.pixels.resize(dst.stride() * height);
  std::vector<std::uint32_t> sx(width);
  // The source pixel under each target pixel's centre.
  for (std::uint32_t x = 0; x < width; ++x) {
    sx[x] = static_cast<std::uint32_t>((2 * std::uint64_t{x} + 1) * src.width / (2 * std::uint64_t{width}));
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto syy = static_cast<std::uint32_t>((2 * std::uint64_t{y} + 1) * src.height / (2 * std::uint64_t{height}));
    const std::uint8_t* in = src.pixels.data() + std::size_t{syy} * src.stride();
    std::uint8_t* out = dst.pixels.data() + std::size_t{y} * dst.stride();
    for (std::uint32_t x = 0; x < width; ++x, out += 4) {
      const std::uint8_t* p = in + std::size_t{sx[x]} * src.channels;
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
      out[3] = src.channels == 4 ? p[3] : 255;
    }
  }
  return dst;
}

}  // namespace lumora::printing
