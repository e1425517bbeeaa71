// The PNG container is written here rather than through libpng or libspng so
// that the deflate work can be split across cores and done once for what a
// sheet repeats: the sheet is a 35 MB raster and compressing it is the
// largest single cost of a print.
//  - Rows are cut into bands, each band deflated on its own thread into a run
//    of non-final, byte-aligned blocks with a fresh dictionary (as pigz
//    does); the runs are concatenated into one zlib stream whose Adler-32 is
//    combined from the bands'. Each band becomes one IDAT chunk.
//  - Inside a band, the filtered rows are deflated in pieces, each from a
//    reset compressor and ending byte-aligned, so a piece's bytes depend on
//    its own rows alone. A piece whose filtered rows equal an earlier
//    piece's, made by any band, reuses that piece's bytes. A sheet's row of
//    copies and its white gaps repeat down the page, so most of it is
//    compressed once, and the bands share that work between them instead of
//    each compressing its own first row of copies.
#include "printing/png_write.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/files.hpp"
#include "printing/color.hpp"

namespace lumora::printing {
namespace {

// The sheet is mostly white and its photos repeat along each row: at the
// fastest level, with the "Up" filter, white rows become runs of zeros and
// the second and later copies in a row become long matches of the first, so
// deflate spends its time on one copy's worth of literals.
constexpr int kLevel = 1;
constexpr int kStrategy = Z_DEFAULT_STRATEGY;
// 300 pixels per inch is 11811.02 per metre. Readers that turn the density
// back into whole pixels per inch by truncation (cups-filters' image filters
// among them) read 11811 as 299 and crop or shrink the sheet by that much;
// 11812 (300.02) reads as 300 everywhere.
constexpr std::uint32_t kPixelsPerMetre = 11812;
constexpr std::uint64_t kMinPixelsPerBand = 1u << 20;
// A piece ends where rows equal to the row above start or stop, so that
// pieces fall alike in each repeat of a pattern, and after this many rows,
// so that a photo spanning the page still streams through a small buffer.
constexpr std::uint32_t kPieceRows = 64;
// How far past its share of rows a band may start to fall in step with the
// bands before it.
constexpr std::uint32_t kAlignRows = 8 * kPieceRows;

void put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Deflated bytes in one band's output, which any band's stream may use.
struct Run {
  std::uint32_t band = 0;
  std::size_t at = 0, size = 0;           // set by the band that makes it
  std::uint32_t first_row = 0, rows = 0;  // the rows it was made from
};

struct Band {
  std::uint32_t index = 0;
  std::uint32_t first_row = 0, end_row = 0;
  bool last = false;
  std::vector<std::uint8_t> deflated;  // the runs this band made
  std::vector<const Run*> stream;      // its part of the zlib stream, in order
  uLong adler = 1;
  uLong length = 0;  // filtered bytes fed to deflate
  bool ok = false;
};

// The pieces made so far by all bands, found by row count and the Adler-32
// of their filtered bytes (for rows equal to the row above, by row count
// alone). A band that meets a piece another band is still compressing uses
// it all the same: the bytes are only read once every band has finished.
class Pieces {
 public:
  std::vector<const Run*> candidates(std::uint64_t key) {
    std::lock_guard lock(mutex_);
    std::vector<const Run*> out;
    for (auto [it, end] = made_.equal_range(key); it != end; ++it) out.push_back(it->second);
    return out;
  }
  const Run* zeros(std::uint32_t rows) {
    std::lock_guard lock(mutex_);
    const auto it = zeros_.find(rows);
    return it == zeros_.end() ? nullptr : it->second;
  }
  // A run this band is about to make; `key` names it to the other bands,
  // unless it is a piece of equal rows or the stream's end.
  enum class Kind { Rows, Zeros, End };
  Run* make(Kind kind, std::uint64_t key, Run run) {
    std::lock_guard lock(mutex_);
    Run* r = &runs_.emplace_back(run);
    if (kind == Kind::Rows) made_.emplace(key, r);
    if (kind == Kind::Zeros) zeros_.emplace(run.rows, r);
    return r;
  }

 private:
  std::mutex mutex_;
  std::deque<Run> runs_;  // never moved once made
  std::unordered_multimap<std::uint64_t, const Run*> made_;
  std::unordered_map<std::uint32_t, const Run*> zeros_;
};

// One row of the source in the file's pixel format.
class RowReader {
 public:
  RowReader(const RowSource& source, PngColor color)
      : source_(source),
        grey_(color == PngColor::Grey),
        rgba_(grey_ && !source.grey_row ? std::size_t{source.width} * 4 : 0) {}
  std::size_t stride() const { return std::size_t{source_.width} * (grey_ ? 1 : 4); }
  void read(std::uint32_t y, std::uint8_t* out) {
    if (!grey_) {
      source_.row(y, out);
      return;
    }
    if (source_.grey_row) {
      source_.grey_row(y, out);
      return;
    }
    source_.row(y, rgba_.data());
    const std::uint8_t* p = rgba_.data();
    for (std::uint32_t x = 0; x < source_.width; ++x, p += 4) out[x] = luma(p[0], p[1], p[2]);
  }

 private:
  const RowSource& source_;
  bool grey_;
  std::vector<std::uint8_t> rgba_;
};

// The filtered rows of a band, deflated piece by piece.
class BandWriter {
 public:
  BandWriter(const RowSource& source, PngColor color, Band& band, Pieces& pieces)
      : band_(band), pieces_(pieces), reader_(source, color), stride_(reader_.stride()) {
    std::vector<std::uint8_t> zeros(stride_ + 1, 0);
    zeros[0] = 2;
    zero_adler_ = adler32(1, zeros.data(), static_cast<uInt>(zeros.size()));
  }

  bool run() {
    if (deflateInit2(&z_, kLevel, Z_DEFLATED, -15, 8, kStrategy) != Z_OK) return false;
    const bool ok = rows();
    deflateEnd(&z_);
    return ok;
  }

 private:
  bool rows() {
    std::vector<std::uint8_t> prev(stride_, 0), cur(stride_);
    piece_.reserve((stride_ + 1) * kPieceRows);
    band_.deflated.reserve(stride_ * (band_.end_row - band_.first_row) / 16);
    if (band_.first_row > 0) reader_.read(band_.first_row - 1, prev.data());
    for (std::uint32_t y = band_.first_row; y < band_.end_row; ++y) {
      reader_.read(y, cur.data());
      const bool same = std::memcmp(cur.data(), prev.data(), stride_) == 0;
      if (piece_rows_ > 0 && (same != piece_same_ || piece_rows_ == kPieceRows) && !end_piece(y)) return false;
      piece_same_ = same;
      ++piece_rows_;
      if (!same) {
        const std::size_t at = piece_.size();
        piece_.resize(at + stride_ + 1);
        filter_up(cur.data(), prev.data(), piece_.data() + at);
        std::swap(prev, cur);
      }
    }
    if (piece_rows_ > 0 && !end_piece(band_.end_row)) return false;
    // The stream's end: an empty final block after the last band's pieces.
    return !band_.last || make_run(Pieces::Kind::End, 0, band_.end_row, 0, nullptr, 0, Z_FINISH);
  }

  // "Up": each byte less the one above; a row equal to the one above filters
  // to zeros.
  void filter_up(const std::uint8_t* cur, const std::uint8_t* prev, std::uint8_t* line) const {
    const std::size_t n = stride_;
    line[0] = 2;
    for (std::size_t i = 0; i < n; ++i) line[i + 1] = static_cast<std::uint8_t>(cur[i] - prev[i]);
  }

  // Ends the piece of rows up to `end_row`: its bytes are reused when a
  // piece made earlier filtered to the same rows, compressed otherwise.
  bool end_piece(std::uint32_t end_row) {
    const std::uint32_t rows = piece_rows_;
    piece_rows_ = 0;
    const Run* same = nullptr;
    std::uint64_t key = rows;
    if (piece_same_) {
      // Rows equal to the row above: filter bytes and zeros, nothing to read.
      const std::size_t line = stride_ + 1;
      for (std::uint32_t i = 0; i < rows; ++i) add_adler(zero_adler_, line);
      same = pieces_.zeros(rows);
      if (!same) {
        piece_.assign(line * rows, 0);
        for (std::size_t at = 0; at < piece_.size(); at += line) piece_[at] = 2;
      }
    } else {
      const uLong adler = adler32(1, piece_.data(), static_cast<uInt>(piece_.size()));
      add_adler(adler, piece_.size());
      key |= std::uint64_t{adler} << 32;
      for (const Run* earlier : pieces_.candidates(key)) {
        if (filters_to_piece(*earlier)) {
          same = earlier;
          break;
        }
      }
    }
    if (same) {
      band_.stream.push_back(same);
    } else if (!make_run(piece_same_ ? Pieces::Kind::Zeros : Pieces::Kind::Rows, key, end_row - rows, rows,
                         piece_.data(), piece_.size(), Z_SYNC_FLUSH)) {
      return false;
    }
    piece_.clear();
    return true;
  }

  // Compresses `data` from a reset compressor into a run of this band's.
  bool make_run(Pieces::Kind kind, std::uint64_t key, std::uint32_t first_row, std::uint32_t rows,
                const std::uint8_t* data, std::size_t size, int flush) {
    Run* run = pieces_.make(kind, key, Run{band_.index, band_.deflated.size(), 0, first_row, rows});
    if (deflateReset(&z_) != Z_OK || !deflate_piece(data, size, flush)) return false;
    run->size = band_.deflated.size() - run->at;
    band_.stream.push_back(run);
    return true;
  }

  void add_adler(uLong adler, std::size_t length) {
    band_.adler = adler32_combine(band_.adler, adler, static_cast<z_off_t>(length));
    band_.length += static_cast<uLong>(length);
  }

  // Whether the rows of `earlier`, read again, filter to the current piece's
  // bytes. The key (Adler-32 and row count) only names candidates.
  bool filters_to_piece(const Run& earlier) {
    std::vector<std::uint8_t> prev(stride_, 0), cur(stride_), line(stride_ + 1);
    if (earlier.first_row > 0) reader_.read(earlier.first_row - 1, prev.data());
    const std::uint8_t* mine = piece_.data();
    for (std::uint32_t i = 0; i < earlier.rows; ++i, mine += stride_ + 1) {
      reader_.read(earlier.first_row + i, cur.data());
      filter_up(cur.data(), prev.data(), line.data());
      if (std::memcmp(line.data(), mine, stride_ + 1) != 0) return false;
      std::swap(prev, cur);
    }
    return true;
  }

  bool deflate_piece(const std::uint8_t* data, std::size_t size, int flush) {
    z_.next_in = const_cast<std::uint8_t*>(data);
    z_.avail_in = static_cast<uInt>(size);
    // Deflate into a small buffer that is flushed into the band's output: the
    // output is a fraction of the input, and touching (zeroing) a buffer as
    // large as the input costs more than compressing it.
    int r = Z_OK;
    do {
      z_.next_out = buffer_.data();
      z_.avail_out = static_cast<uInt>(buffer_.size());
      r = deflate(&z_, flush);
      if (r == Z_STREAM_ERROR) return false;
      band_.deflated.insert(band_.deflated.end(), buffer_.data(), buffer_.data() + (buffer_.size() - z_.avail_out));
    } while (z_.avail_in > 0 || z_.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END));
    return true;
  }

  Band& band_;
  Pieces& pieces_;
  RowReader reader_;
  std::size_t stride_;
  z_stream z_{};
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(1u << 18);
  std::vector<std::uint8_t> piece_;  // the filtered rows of the piece being read, unless equal rows
  std::uint32_t piece_rows_ = 0;
  bool piece_same_ = false;
  uLong zero_adler_ = 1;  // of one row equal to the row above, filtered
};

// Where a band that would start at `from` starts: at the first row from
// there that equals the row above, if one comes within a few pieces (and
// before `limit`). Its pieces then fall as the earlier band's fall in each
// repeat of a pattern, instead of cutting a sheet's row of copies at another
// height, which no other piece would share.
std::uint32_t aligned_start(const RowSource& source, PngColor color, std::uint32_t from, std::uint32_t limit) {
  RowReader reader(source, color);
  std::vector<std::uint8_t> prev(reader.stride()), cur(reader.stride());
  reader.read(from - 1, prev.data());
  limit = std::min(limit - 1, from + kAlignRows);
  for (std::uint32_t y = from; y < limit; ++y) {
    reader.read(y, cur.data());
    if (std::memcmp(cur.data(), prev.data(), cur.size()) == 0) return y;
    std::swap(prev, cur);
  }
  return from;
}

void deflate_band(const RowSource& source, PngColor color, Band& band, Pieces& pieces) {
  band.ok = BandWriter(source, color, band, pieces).run();
}

class File {
 public:
  explicit File(const std::filesystem::path& path) {
    f_ = platform::open_for_writing(path);
    if (!f_) error_ = errno;
  }
  ~File() {
    if (f_) std::fclose(f_);
  }
  int error() const { return error_; }
  bool chunk(const char type[4], const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> all[] = {{data, size}};
    return chunk(type, all, 0, size);
  }
  // A chunk of `size` bytes from `at` in the runs taken end to end.
  bool chunk(const char type[4], std::span<const std::span<const std::uint8_t>> runs, std::size_t at,
             std::size_t size) {
    std::uint8_t head[8];
    put32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (!write(head, 8)) return false;
    for (auto run : runs) {
      if (size == 0) break;
      if (at >= run.size()) {
        at -= run.size();
        continue;
      }
      const std::size_t n = std::min(size, run.size() - at);
      crc = crc32_z(crc, run.data() + at, n);
      if (!write(run.data() + at, n)) return false;
      at = 0;
      size -= n;
    }
    std::uint8_t tail[4];
    put32(tail, static_cast<std::uint32_t>(crc));
    return write(tail, 4);
  }
  bool write(const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, f_) != size) {
      error_ = errno ? errno : EIO;
      return false;
    }
    return true;
  }
  bool close() {
    const int r = std::fclose(f_);
    f_ = nullptr;
    if (r != 0) error_ = errno ? errno : EIO;
    return r == 0;
  }

 private:
  std::FILE* f_ = nullptr;
  int error_ = 0;
};

}  // namespace

Result<void> write_png(const Image& image, const std::filesystem::path& path) {
  if (image.channels != 4) return fail("Only RGBA images can be written");
  return write_png(RowSource{image.width,
                             image.height,
                             [&image](std::uint32_t y, std::uint8_t* out) {
                               std::memcpy(out, image.pixels.data() + std::size_t{y} * image.stride(), image.stride());
                             },
                             {}},
                   path);
}

Result<void> write_png(const RowSource& image, const std::filesystem::path& path, PngColor color) {
  if (image.width == 0 || image.height == 0) return fail("An empty image cannot be written");

  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto bands_wanted = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>({cores, pixels / kMinPixelsPerBand, image.height})));
  std::vector<Band> bands(bands_wanted);
  Pieces pieces;
  for (std::uint32_t i = 0; i < bands_wanted; ++i) {
    bands[i].index = i;
    bands[i].first_row = static_cast<std::uint32_t>(std::uint64_t{image.height} * i / bands_wanted);
    bands[i].last = i + 1 == bands_wanted;
  }
  for (std::uint32_t i = 1; i < bands_wanted; ++i) {
    const std::uint32_t next = i + 1 < bands_wanted ? bands[i + 1].first_row : image.height;
    bands[i].first_row = aligned_start(image, color, bands[i].first_row, next);
  }
  for (std::uint32_t i = 0; i < bands_wanted; ++i) {
    bands[i].end_row = i + 1 < bands_wanted ? bands[i + 1].first_row : image.height;
  }
  {
    std::vector<std::jthread> workers;
    for (std::uint32_t i = 1; i < bands_wanted; ++i) {
      workers.emplace_back([&image, color, &band = bands[i], &pieces] { deflate_band(image, color, band, pieces); });
    }
    deflate_band(image, color, bands[0], pieces);
  }
  uLong adler = 1;
  for (const auto& b : bands) {
    if (!b.ok) return fail("The PNG image could not be compressed");
    adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));
  }

  File file(path);
  if (file.error()) return fail(platform::c_error_text(file.error()));
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::uint8_t ihdr[13];
  put32(ihdr, image.width);
  put32(ihdr + 4, image.height);
  ihdr[8] = 8;                                // bits per channel
  ihdr[9] = color == PngColor::Grey ? 0 : 6;  // grey or RGBA
  ihdr[10] = 0;                               // deflate
  ihdr[11] = 0;                               // adaptive filtering
  ihdr[12] = 0;                               // not interlaced
  std::uint8_t phys[9];
  put32(phys, kPixelsPerMetre);
  put32(phys + 4, kPixelsPerMetre);
  phys[8] = 1;  // metres
  static constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};
  std::uint8_t trailer[4];
  put32(trailer, static_cast<std::uint32_t>(adler));

  bool ok = file.write(kSignature, 8) && file.chunk("IHDR", ihdr, 13) && file.chunk("pHYs", phys, 9) &&
            file.chunk("IDAT", kZlibHeader, 2);
  // A chunk holds less than 2 GiB; one IDAT per band, split if it is larger.
  constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
  for (const auto& b : bands) {
    std::vector<std::span<const std::uint8_t>> runs;
    std::size_t size = 0;
    for (const Run* r : b.stream) {
      runs.emplace_back(bands[r->band].deflated.data() + r->at, r->size);
      size += r->size;
    }
    for (std::size_t at = 0; ok && at < size; at += kMaxChunk) {
      ok = file.chunk("IDAT", runs, at, std::min(kMaxChunk, size - at));
    }
  }
  ok = ok && file.chunk("IDAT", trailer, 4) && file.chunk("IEND", nullptr, 0) && file.close();
  if (!ok) return fail(platform::c_error_text(file.error()));
  return {};
}

}  // namespace lumora::printing
