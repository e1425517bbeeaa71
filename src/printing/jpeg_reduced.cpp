#include "printing/jpeg_reduced.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <thread>
#include <vector>

#include "support/big_buffer.hpp"

namespace lumora::printing {
namespace {

// --- Huffman tables ----------------------------------------------------------

// Codes of up to kFastBits bits are found by one look-up; longer ones by
// comparing with the largest code of each length, as libjpeg does.
constexpr int kFastBits = 10;

struct HuffTable {
  std::array<std::uint16_t, std::size_t{1} << kFastBits> fast{};  // (length << 8) | symbol; 0: longer
  // For AC coefficients that are skipped: (advance << 8) | bits, the bits of
  // the code and its value together, the advance in coefficients 0 at the
  // end of the block; 0: a longer code.
  std::array<std::uint16_t, std::size_t{1} << kFastBits> skip{};
  // For DC differences and AC coefficients that are kept, where the code and
  // its value both lie in the next kFastBits bits: (value << 16) | (advance
  // << 8) | bits, as `skip` with the value; 0: look the code up as usual.
  std::array<std::int32_t, std::size_t{1} << kFastBits> keep{};
  std::array<std::int32_t, 17> max_code{};
  std::array<std::int32_t, 17> value_offset{};
  std::array<std::uint8_t, 256> values{};
};

// Refuses what libjpeg refuses (it would stop with an error, which the
// caller's libjpeg decode then reports): more than 256 codes, codes that do
// not fit their lengths, DC sizes over 15.
bool build_table(const JHUFF_TBL* t, bool dc, HuffTable& h) {
  if (t == nullptr) return false;
  int count = 0, first = 0, last = 0;
  for (int len = 1; len <= 16; ++len) {
    count += t->bits[len];
    if (t->bits[len] != 0) {
      if (first == 0) first = len;
      last = len;
    }
  }
  if (count > 256) return false;
  std::int32_t code = 0;
  int k = 0;
  for (int len = 1; len <= 16; ++len) {
    const int n = t->bits[len];
    h.value_offset[len] = k - code;
    for (int i = 0; i < n; ++i, ++k, ++code) {
      const std::uint8_t symbol = t->huffval[k];
      if (dc && symbol > 15) return false;
      h.values[k] = symbol;
    }
    h.max_code[len] = n != 0 ? code - 1 : -1;
    if (len >= first && len <= last && code >= (std::int32_t{1} << len)) return false;
    code <<= 1;
  }
  // Only now is every code known to fit its length, and the spread below in bounds.
  code = 0;
  k = 0;
  for (int len = 1; len <= kFastBits; ++len) {
    for (int i = 0; i < t->bits[len]; ++i, ++k, ++code) {
      const int spread = kFastBits - len;
      const std::uint8_t symbol = h.values[k];
      const auto entry = static_cast<std::uint16_t>((len << 8) | symbol);
      const int run = symbol >> 4, size = symbol & 15;
      const int advance = size != 0 ? run + 1 : run == 15 ? 16 : 0;
      const auto skip = static_cast<std::uint16_t>((advance << 8) | (len + size));
      for (int j = 0; j < (1 << spread); ++j) {
        const std::size_t at = (static_cast<std::size_t>(code) << spread) | static_cast<std::size_t>(j);
        h.fast[at] = entry;
        h.skip[at] = skip;
        if (len + size <= kFastBits) {
          // The value's bits follow the code's.
          int value = 0;
          if (size != 0) {
            value = j >> (spread - size);
            if (value < (1 << (size - 1))) value += 1 - (1 << size);
          }
          h.keep[at] = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 16) | skip;
        }
      }
    }
    code <<= 1;
  }
  return true;
}

// --- Reading the picture data ------------------------------------------------

// The bits of the picture data, most significant first, with the zero byte
// stuffed after each 0xFF taken out. At a marker or the data's end it goes on
// with zero bits, as libjpeg does; `past_end` tells whether any were used.
class BitReader {
 public:
  BitReader(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}

  // Bits used so far, counted in the data without its stuffed bytes.
  std::uint64_t position() const { return loaded_ * 8 - static_cast<std::uint64_t>(count_); }
  bool past_end() const { return at_marker_ && position() > marker_bytes_ * 8; }
  // The next byte not yet taken in: at or before the marker that ends the data.
  const std::uint8_t* next_byte() const { return p_; }

  // Makes at least 32 bits available: a code (16 at most) and its extra bits (15).
  void ensure() {
    if (count_ < 32) refill();
  }

  // The next kFastBits bits.
  std::size_t peek() const { return static_cast<std::size_t>(acc_ >> (64 - kFastBits)); }

  // A symbol of `h`; -1 for a bit pattern that is no code.
  int symbol(const HuffTable& h) {
    const std::uint16_t e = h.fast[acc_ >> (64 - kFastBits)];
    if (e != 0) {
      drop(e >> 8);
      return e & 0xFF;
    }
    for (int len = kFastBits + 1; len <= 16; ++len) {
      const auto code = static_cast<std::int32_t>(acc_ >> (64 - len));
      if (code <= h.max_code[len]) {
        drop(len);
        const int index = h.value_offset[len] + code;
        return h.values[static_cast<std::size_t>(index)];
      }
    }
    return -1;
  }

  // The signed value of `size` extra bits (size 1 … 15).
  int value(int size) {
    const auto v = static_cast<int>(acc_ >> (64 - size));
    drop(size);
    return v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
  }

  void drop(int n) {
    acc_ <<= n;
    count_ -= n;
  }

 private:
  void refill() {
    // Eight bytes without a 0xFF among them go in at once; the bits of a
    // byte only partly taken are taken again, the same, next time.
    if (!at_marker_ && end_ - p_ >= 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, p_, 8);
      const std::uint64_t inv = ~w;
      if (((inv - 0x0101010101010101ULL) & ~inv & 0x8080808080808080ULL) == 0) {
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
        const int bytes = (63 - count_) >> 3;
        acc_ |= w >> count_;
        p_ += bytes;
        loaded_ += static_cast<std::uint64_t>(bytes);
        count_ += bytes * 8;
        return;
      }
    }
    while (count_ <= 56) {
      std::uint8_t b = 0;
      if (!at_marker_) {
        if (p_ < end_ && *p_ != 0xFF) {
          b = *p_++;
        } else if (end_ - p_ >= 2 && p_[1] == 0) {
          b = 0xFF;
          p_ += 2;
        } else {
          at_marker_ = true;
          marker_bytes_ = loaded_;
        }
      }
      acc_ |= std::uint64_t{b} << (56 - count_);
      count_ += 8;
      ++loaded_;
    }
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::uint64_t acc_ = 0;
  int count_ = 0;
  std::uint64_t loaded_ = 0;
  bool at_marker_ = false;
  std::uint64_t marker_bytes_ = 0;
};

// --- The blocks of a unit of picture data -------------------------------------

// The zig-zag order of a block's coefficients; a run past the last one lands
// on it, as in libjpeg.
constexpr std::array<std::uint8_t, 80> kNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Where a coefficient, by its place in zig-zag order, goes in a block kept in
// natural order: its own place if libjpeg's reduced inverse DCT reads it, or
// kUnread. The 2 × 2 transform reads rows and columns 0, 1, 3, 5 and 7; the
// 4 × 4 one all but row and column 4. Storing every coefficient somewhere
// spares the reader a branch it would mispredict at every other coefficient.
constexpr std::uint8_t kUnread = 64;
using Slots = std::array<std::uint8_t, 80>;
constexpr Slots slots_of(std::initializer_list<int> lines) {
  std::array<bool, 64> read{};
  for (int r : lines) {
    for (int c : lines) read[static_cast<std::size_t>(r) * 8 + static_cast<std::size_t>(c)] = true;
  }
  Slots slots{};
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = read[kNatural[i]] ? kNatural[i] : kUnread;
  return slots;
}
constexpr Slots kSlots2x2 = slots_of({0, 1, 3, 5, 7});
constexpr Slots kSlots4x4 = slots_of({0, 1, 2, 3, 5, 6, 7});

struct BlockKind {
  const HuffTable* dc = nullptr;
  const HuffTable* ac = nullptr;
  // Samples a side the block is decoded to: 1 (its DC term alone), 2 or 4.
  // A colour block of 4:2:0 gives twice the luma blocks' count, as libjpeg
  // scales colour up in its inverse DCT rather than in upsampling.
  int size = 1;
  const std::int16_t* quant = nullptr;  // natural order, as libjpeg's inverse DCT uses it
};

struct Layout {
  std::array<BlockKind, 10> blocks{};  // of one unit, in the data's order
  int block_count = 0;
  int sums_per_unit = 0;  // size × size for each block of size 2 or 4
  std::uint64_t units = 0;
};

// What one thread read: per unit, each block's DC difference and, for a
// block of size 2 or 4, its samples' sums without the DC term (see sums_2x2);
// and where each unit started.
struct Decoded {
  std::int16_t* dc = nullptr;       // block_count a unit
  std::int16_t* sums = nullptr;     // sums_per_unit a unit
  std::uint64_t* starts = nullptr;  // where each unit started (the guess's only)
  std::uint64_t units = 0;
};

// Room for every unit of the picture in `buffer`, which the caller keeps.
// Only what is written is ever touched.
Decoded room(std::optional<FreshBuffer>& buffer, const Layout& layout, bool with_starts) {
  const auto n = static_cast<std::size_t>(layout.units);
  const std::size_t dc = n * static_cast<std::size_t>(layout.block_count) * sizeof(std::int16_t);
  const std::size_t sums = n * static_cast<std::size_t>(layout.sums_per_unit) * sizeof(std::int16_t);
  const std::size_t starts = with_starts ? n * sizeof(std::uint64_t) : 0;
  const std::size_t sums_at = (dc + 15) / 16 * 16, starts_at = sums_at + (sums + 15) / 16 * 16;
  buffer.emplace(starts_at + starts);
  Decoded d;
  d.dc = reinterpret_cast<std::int16_t*>(buffer->data());
  d.sums = reinterpret_cast<std::int16_t*>(buffer->data() + sums_at);
  if (with_starts) d.starts = reinterpret_cast<std::uint64_t*>(buffer->data() + starts_at);
  return d;
}

// libjpeg's DESCALE: a right shift by n that rounds.
constexpr std::int64_t descale(std::int64_t x, int n) { return (x + (std::int64_t{1} << (n - 1))) >> n; }

// libjpeg's 2 × 2 inverse DCT (jidctred.c, jpeg_idct_2x2) split around the
// DC coefficient, which is not known while the data is read. The DC term
// dcq (coefficient × quantiser) enters each output as ((dcq << 17) + S) >> 20
// with S independent of it; S >> 17 is kept, from which (dcq + (S >> 17)) >> 3
// gives the same output for any dcq. Only that output's bits 3 to 12 reach
// the range limit (its index is masked to 10 bits), and they depend on the
// sum's low 13 bits alone, so the sum is kept in 16 bits.
void sums_2x2(const std::int16_t* coef, const std::int16_t* quant, std::int16_t* out) {
  constexpr std::int64_t k0720 = 5906, k0850 = 6967, k1272 = 10426, k3624 = 29692;
  const auto dq = [&](int i) { return std::int64_t{coef[i]} * quant[i]; };
  std::int64_t ws[2][8] = {};
  for (int c : {0, 1, 3, 5, 7}) {
    // Column 0 without its DC coefficient.
    const std::int64_t even = c == 0 ? 0 : dq(c) * (std::int64_t{1} << 15);
    const std::int64_t odd = dq(56 + c) * -k0720 + dq(40 + c) * k0850 + dq(24 + c) * -k1272 + dq(8 + c) * k3624;
    ws[0][c] = descale(even + odd, 13);
    ws[1][c] = descale(even - odd, 13);
  }
  for (std::size_t r = 0; r < 2; ++r) {
    const std::int64_t* w = ws[r];
    const std::int64_t even = w[0] * (std::int64_t{1} << 15);
    const std::int64_t odd = w[7] * -k0720 + w[5] * k0850 + w[3] * -k1272 + w[1] * k3624;
    out[r * 2] = static_cast<std::int16_t>((even + odd + (std::int64_t{1} << 19)) >> 17);
    out[r * 2 + 1] = static_cast<std::int16_t>((even - odd + (std::int64_t{1} << 19)) >> 17);
  }
}

// libjpeg's 4 × 4 inverse DCT (jidctred.c, jpeg_idct_4x4) split in the same
// way. The first pass carries the DC term into column 0 as exactly 4 × dcq
// (its shift drops only bits below it), and the second adds it to each
// output as ((dcq << 16) + S) >> 19, so (dcq + (S >> 16)) >> 3 is the output.
// Its shortcuts for columns and rows without AC terms give the same values as
// the full arithmetic, which is done here for every block.
void sums_4x4(const std::int16_t* coef, const std::int16_t* quant, std::int16_t* out) {
  constexpr std::int64_t k0211 = 1730, k0509 = 4176, k0601 = 4926, k0765 = 6270, k0899 = 7373, k1061 = 8697,
                         k1451 = 11893, k1847 = 15137, k2172 = 17799, k2562 = 20995;
  const auto dq = [&](int i) { return std::int64_t{coef[i]} * quant[i]; };
  std::int64_t ws[4][8] = {};
  for (int c : {0, 1, 2, 3, 5, 6, 7}) {
    // Column 0 without its DC coefficient.
    const std::int64_t t0 = c == 0 ? 0 : dq(c) * (std::int64_t{1} << 14);
    const std::int64_t t2 = dq(16 + c) * k1847 - dq(48 + c) * k0765;
    const std::int64_t z1 = dq(56 + c), z2 = dq(40 + c), z3 = dq(24 + c), z4 = dq(8 + c);
    const std::int64_t odd0 = z1 * -k0211 + z2 * k1451 + z3 * -k2172 + z4 * k1061;
    const std::int64_t odd2 = z1 * -k0509 + z2 * -k0601 + z3 * k0899 + z4 * k2562;
    ws[0][c] = descale(t0 + t2 + odd2, 12);
    ws[3][c] = descale(t0 + t2 - odd2, 12);
    ws[1][c] = descale(t0 - t2 + odd0, 12);
    ws[2][c] = descale(t0 - t2 - odd0, 12);
  }
  for (std::size_t r = 0; r < 4; ++r) {
    const std::int64_t* w = ws[r];
    const std::int64_t t0 = w[0] * (std::int64_t{1} << 14);
    const std::int64_t t2 = w[2] * k1847 - w[6] * k0765;
    const std::int64_t odd0 = w[7] * -k0211 + w[5] * k1451 + w[3] * -k2172 + w[1] * k1061;
    const std::int64_t odd2 = w[7] * -k0509 + w[5] * -k0601 + w[3] * k0899 + w[1] * k2562;
    const auto sum = [](std::int64_t x) { return static_cast<std::int16_t>((x + (std::int64_t{1} << 18)) >> 16); };
    out[r * 4] = sum(t0 + t2 + odd2);
    out[r * 4 + 3] = sum(t0 + t2 - odd2);
    out[r * 4 + 1] = sum(t0 - t2 + odd0);
    out[r * 4 + 2] = sum(t0 - t2 - odd0);
  }
}

// Reads one unit; false for a bit pattern that is no code (the reader is
// then left where it was).
bool read_unit(BitReader& reader, const Layout& layout, Decoded& out) {
  // A copy the compiler can keep in registers: it cannot tell that writes to
  // `out` leave the reader alone.
  BitReader in = reader;
  std::int16_t* dc = out.dc + out.units * static_cast<std::uint64_t>(layout.block_count);
  std::int16_t* sums = out.sums + out.units * static_cast<std::uint64_t>(layout.sums_per_unit);
  alignas(16) std::int16_t coef[kUnread + 1] = {};
  for (int b = 0; b < layout.block_count; ++b) {
    const BlockKind& kind = layout.blocks[static_cast<std::size_t>(b)];
    in.ensure();
    const std::int32_t dc_entry = kind.dc->keep[in.peek()];
    if (dc_entry != 0) {
      in.drop(dc_entry & 0xFF);
      *dc++ = static_cast<std::int16_t>(dc_entry >> 16);
    } else {
      const int size = in.symbol(*kind.dc);
      if (size < 0) return false;
      *dc++ = static_cast<std::int16_t>(size != 0 ? in.value(size) : 0);
    }
    if (kind.size > 1) {
      const Slots& slots = kind.size == 2 ? kSlots2x2 : kSlots4x4;
      // Only the coefficients set are cleared again after, most are zero.
      std::uint8_t set[64];
      int set_count = 0, read_count = 0;
      for (int k = 1; k < 64;) {
        in.ensure();
        const std::int32_t e = kind.ac->keep[in.peek()];
        int index = 0, value = 0;  // a coefficient's place in zig-zag order, its value (0: none)
        if (e != 0) {
          in.drop(e & 0xFF);
          const int advance = (e >> 8) & 0xFF;
          if (advance == 0) break;
          index = k + advance - 1;
          value = e >> 16;
          k += advance;
        } else {
          const int rs = in.symbol(*kind.ac);
          if (rs < 0) return false;
          const int run = rs >> 4, size = rs & 15;
          if (size != 0) {
            index = k + run;
            value = in.value(size);
            k = index + 1;
          } else if (run == 15) {
            k += 16;
          } else {
            break;
          }
        }
        if (value == 0) continue;
        const std::uint8_t at = slots[static_cast<std::size_t>(index)];
        coef[at] = static_cast<std::int16_t>(value);
        set[set_count++] = at;
        read_count += at != kUnread ? 1 : 0;
      }
      const int samples = kind.size * kind.size;
      if (read_count == 0) {
        // (dcq + 4) >> 3, as the inverse DCT gives for a block of one colour.
        std::fill_n(sums, samples, std::int16_t{4});
      } else if (kind.size == 2) {
        sums_2x2(coef, kind.quant, sums);
      } else {
        sums_4x4(coef, kind.quant, sums);
      }
      for (int i = 0; i < set_count; ++i) coef[set[i]] = 0;
      sums += samples;
    } else {
      // Only the DC coefficient counts at this scale; the rest is skipped.
      for (int k = 1; k < 64;) {
        in.ensure();
        const std::uint16_t e = kind.ac->skip[in.peek()];
        int advance = 0;
        if (e != 0) {
          in.drop(e & 0xFF);
          advance = e >> 8;
        } else {
          const int rs = in.symbol(*kind.ac);
          if (rs < 0) return false;
          const int run = rs >> 4, s = rs & 15;
          if (s != 0) in.drop(s);
          advance = s != 0 ? run + 1 : run == 15 ? 16 : 0;
        }
        if (advance == 0) break;
        k += advance;
      }
    }
  }
  ++out.units;
  reader = in;
  return true;
}

// The second thread: from a guess at a unit's start `from` bytes into the
// data, every whole unit up to the data's end, each with where it started.
// A guess that runs into a bit pattern that is no code is moved on a byte;
// one that decodes far and then fails is real damage, left to the first
// thread to meet.
struct Guess {
  std::optional<FreshBuffer> buffer;
  Decoded units;
  std::size_t from = 0;
  const std::uint8_t* stop = nullptr;  // the reader's next byte at the end
  bool ok = false;
};

Guess read_from_guess(std::span<const std::uint8_t> data, std::size_t from, const Layout& layout) {
  constexpr std::size_t kTries = 64;
  constexpr std::uint64_t kFarBits = std::uint64_t{64} << 13;  // 64 KiB
  Guess g;
  for (std::size_t at = from; at < data.size() && at < from + kTries; ++at) {
    // Not on the zero byte stuffed after a 0xFF, which is no data.
    if (data[at - 1] == 0xFF) continue;
    if (!g.buffer) g.units = room(g.buffer, layout, true);
    Decoded& d = g.units;
    d.units = 0;
    BitReader in(data.data() + at, data.data() + data.size());
    bool failed = false;
    while (d.units < layout.units) {
      d.starts[d.units] = in.position();
      if (!read_unit(in, layout, d)) {
        failed = true;
        break;
      }
      if (in.past_end()) {
        --d.units;
        break;
      }
    }
    if (failed) {
      if (in.position() > kFarBits) return g;
      continue;
    }
    g.from = at;
    g.stop = in.next_byte();
    g.ok = true;
    return g;
  }
  return g;
}

// The range limit libjpeg applies after its inverse DCT (jdmaster.c,
// prepare_range_limit_table), indexed by the centred value & 1023.
constexpr std::array<std::uint8_t, 1024> kIdctLimit = [] {
  std::array<std::uint8_t, 1024> t{};
  for (int i = 0; i < 1024; ++i) {
    t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i < 128   ? i + 128
                                                               : i < 512 ? 255
                                                               : i < 896 ? 0
                                                                         : i - 896);
  }
  return t;
}();

std::uint8_t clamp255(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// libjpeg's YCbCr to RGB (jdcolor.c), from the same tables; the factors
// are its FIX(1.40200), FIX(1.77200), FIX(0.71414) and FIX(0.34414).
struct YccTables {
  std::array<int, 256> cr_r{}, cb_b{};
  std::array<std::int64_t, 256> cr_g{}, cb_g{};
  YccTables() {
    for (std::size_t i = 0; i < 256; ++i) {
      const auto x = static_cast<std::int64_t>(i) - 128;
      cr_r[i] = static_cast<int>((91881 * x + 32768) >> 16);
      cb_b[i] = static_cast<int>((116130 * x + 32768) >> 16);
      cr_g[i] = -46802 * x;
      cb_g[i] = -22554 * x + 32768;
    }
  }
};

// Whether the data after the last unit reaches an end-of-image marker, past
// stray bytes and fill bytes as libjpeg reads them; anything else (another
// marker, no marker) is left to libjpeg.
bool ends_the_image(const std::uint8_t* p, const std::uint8_t* end) {
  for (;;) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, static_cast<std::size_t>(end - p)));
    if (p == nullptr) return false;
    while (p < end && *p == 0xFF) ++p;
    if (p == end) return false;
    if (*p != 0) return *p == JPEG_EOI;
    ++p;
  }
}

// Bits of picture data in the first `bytes` bytes, the stuffed zero bytes
// taken out; `bytes` is not the zero after a 0xFF.
std::uint64_t data_bits_before(std::span<const std::uint8_t> data, std::size_t bytes) {
  std::size_t stuffed = 0;
  const std::uint8_t* p = data.data();
  const std::uint8_t* end = data.data() + bytes;
  while (p + 1 < end) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, static_cast<std::size_t>(end - 1 - p)));
    if (p == nullptr) break;
    if (p[1] == 0) ++stuffed;
    p += 2;
  }
  return static_cast<std::uint64_t>(bytes - stuffed) * 8;
}

}  // namespace

bool jpeg_reduced_handles(const jpeg_decompress_struct& header) {
  const jpeg_decompress_struct& c = header;
  if (c.data_precision != 8 || c.progressive_mode || c.arith_code || c.restart_interval != 0) return false;
  if (c.scale_denom != 8 || (c.scale_num != 1 && c.scale_num != 2) || c.out_color_space != JCS_EXT_RGB) return false;
  if (c.output_width != (std::uint64_t{c.image_width} * c.scale_num + 7) / 8 ||
      c.output_height != (std::uint64_t{c.image_height} * c.scale_num + 7) / 8) {
    return false;
  }
  if (c.Ss != 0 || c.Se != 63 || c.Ah != 0 || c.Al != 0) return false;
  const int n = c.num_components;
  if (c.comps_in_scan != n) return false;
  for (int i = 0; i < n; ++i) {
    if (c.cur_comp_info[i] != &c.comp_info[i]) return false;
  }
  if (n == 1) return c.jpeg_color_space == JCS_GRAYSCALE;
  if (n != 3 || c.jpeg_color_space != JCS_YCbCr) return false;
  const int h = c.comp_info[0].h_samp_factor, v = c.comp_info[0].v_samp_factor;
  if (h != v || (h != 1 && h != 2)) return false;
  for (int i = 1; i < 3; ++i) {
    if (c.comp_info[i].h_samp_factor != 1 || c.comp_info[i].v_samp_factor != 1) return false;
  }
  return true;
}

std::size_t jpeg_reduced_split(std::span<const std::uint8_t> data) {
  constexpr std::size_t kSmallest = std::size_t{1} << 20;
  if (data.size() < kSmallest || std::thread::hardware_concurrency() < 2) return 0;
  return data.size() / 2;
}

std::optional<Image> decode_jpeg_reduced(const jpeg_decompress_struct& header, std::span<const std::uint8_t> data,
                                         std::size_t split, const std::optional<PixelRect>& part) {
  const jpeg_decompress_struct& c = header;
  if (!jpeg_reduced_handles(c)) return std::nullopt;
  const int n = c.num_components;
  const bool grey = n == 1;
  // Colour at half resolution both ways (4:2:0) or at full (4:4:4).
  const int hmax = grey ? 1 : c.comp_info[0].h_samp_factor, vmax = grey ? 1 : c.comp_info[0].v_samp_factor;
  // Samples a side from a luma block: 1 at an eighth, 2 at a quarter.
  const int scale = static_cast<int>(c.scale_num);
  const std::uint64_t w = c.image_width, h = c.image_height;

  std::array<HuffTable, 3> dc_tables, ac_tables;
  std::array<std::array<std::int16_t, 64>, 3> quant{};
  for (int i = 0; i < n; ++i) {
    const jpeg_component_info& ci = c.comp_info[i];
    if (ci.dc_tbl_no < 0 || ci.dc_tbl_no >= NUM_HUFF_TBLS || ci.ac_tbl_no < 0 || ci.ac_tbl_no >= NUM_HUFF_TBLS ||
        ci.quant_tbl_no < 0 || ci.quant_tbl_no >= NUM_QUANT_TBLS) {
      return std::nullopt;
    }
    if (!build_table(c.dc_huff_tbl_ptrs[ci.dc_tbl_no], true, dc_tables[static_cast<std::size_t>(i)]) ||
        !build_table(c.ac_huff_tbl_ptrs[ci.ac_tbl_no], false, ac_tables[static_cast<std::size_t>(i)])) {
      return std::nullopt;
    }
    const JQUANT_TBL* q = c.quant_tbl_ptrs[ci.quant_tbl_no];
    if (q == nullptr) return std::nullopt;
    // libjpeg's inverse DCT multiplies by the quantiser as a 16-bit value.
    for (std::size_t k = 0; k < 64; ++k)
      quant[static_cast<std::size_t>(i)][k] = static_cast<std::int16_t>(q->quantval[k]);
  }

  Layout layout;
  std::uint64_t units_x = 0, units_y = 0;
  if (grey) {
    // One block a unit, and only the picture's own blocks.
    units_x = (w + 7) / 8;
    units_y = (h + 7) / 8;
    layout.blocks[0] = {dc_tables.data(), ac_tables.data(), scale, quant[0].data()};
    layout.block_count = 1;
  } else {
    units_x = (w + 8 * static_cast<std::uint64_t>(hmax) - 1) / (8 * static_cast<std::uint64_t>(hmax));
    units_y = (h + 8 * static_cast<std::uint64_t>(vmax) - 1) / (8 * static_cast<std::uint64_t>(vmax));
    for (int i = 0; i < 3; ++i) {
      const int blocks = c.comp_info[i].h_samp_factor * c.comp_info[i].v_samp_factor;
      for (int b = 0; b < blocks; ++b) {
        layout.blocks[static_cast<std::size_t>(layout.block_count++)] = {
            &dc_tables[static_cast<std::size_t>(i)], &ac_tables[static_cast<std::size_t>(i)],
            scale * hmax / c.comp_info[i].h_samp_factor, quant[static_cast<std::size_t>(i)].data()};
      }
    }
  }
  for (int b = 0; b < layout.block_count; ++b) {
    const int size = layout.blocks[static_cast<std::size_t>(b)].size;
    if (size > 1) layout.sums_per_unit += size * size;
  }
  layout.units = units_x * units_y;
  // Every block takes two bits at least (a DC code and an end of block): a
  // header whose size the data cannot fill is left to libjpeg, which says the
  // file is cut short, before room for millions of units is set aside.
  if (layout.units * static_cast<std::uint64_t>(layout.block_count) * 2 > std::uint64_t{data.size()} * 8) {
    return std::nullopt;
  }

  // --- Reading: the second half on a thread of its own from a guess.
  Guess guess;
  std::jthread second;
  if (split > 0 && split < data.size()) {
    second = std::jthread([&] { guess = read_from_guess(data, split, layout); });
  }
  std::optional<FreshBuffer> first_buffer;
  Decoded first = room(first_buffer, layout, false);
  BitReader in(data.data(), data.data() + data.size());
  // Bits of the data (stuffing taken out) before the guess's first byte.
  std::uint64_t guess_base = 0;
  bool failed = false;
  const auto read_one = [&] {
    if (!read_unit(in, layout, first) || in.past_end()) failed = true;
  };
  if (second.joinable()) {
    // Up to where the guess starts; there the two are compared.
    guess_base = data_bits_before(data, split);
    while (!failed && first.units < layout.units && in.position() < guess_base) read_one();
    second.join();
    if (guess.ok && guess.from != split) guess_base = data_bits_before(data, guess.from);
  }
  // Reads on until a unit starts where one of the guess's units started: from
  // there on the guess read what this reader would.
  std::uint64_t joined_at = layout.units;  // in the guess's units
  std::size_t k = 0;
  while (!failed && first.units < layout.units) {
    if (guess.ok) {
      const std::uint64_t at = in.position();
      while (k < guess.units.units && guess_base + guess.units.starts[k] < at) ++k;
      if (k < guess.units.units && guess_base + guess.units.starts[k] == at) {
        if (guess.units.units - k >= layout.units - first.units) {
          joined_at = k;
          break;
        }
        // The guess stops short of the picture's last unit: the data ends
        // early, or a guess begun far back held no more; this reader reads on.
        guess.ok = false;
      }
    }
    read_one();
  }
  if (failed) return std::nullopt;
  const std::uint64_t from_first = first.units;
  const std::uint64_t from_guess = layout.units - from_first;
  // The reader that read the last unit stopped at or before the marker after it.
  const std::uint8_t* stop = from_guess > 0 ? guess.stop : in.next_byte();
  if (!ends_the_image(stop, data.data() + data.size())) return std::nullopt;

  // --- Joining: each unit's DC values, its samples, then its pixels in RGB
  // as libjpeg makes them, straight into the part asked for.
  const PixelRect want = part.value_or(PixelRect{0, 0, c.output_width, c.output_height});
  Image out;
  out.width = want.width;
  out.height = want.height;
  out.channels = 3;
  resize_fresh(out.pixels, out.stride() * out.height);
  // A unit's DC differences and 2 × 2 sums, from the first reader or the guess.
  const auto block_count = static_cast<std::size_t>(layout.block_count);
  const auto sums_per_unit = static_cast<std::size_t>(layout.sums_per_unit);
  const auto unit_data = [&](std::uint64_t unit) {
    const bool own = unit < from_first;
    const Decoded& d = own ? first : guess.units;
    const auto i = static_cast<std::size_t>(own ? unit : unit - from_first + joined_at);
    return std::pair{d.dc + i * block_count, d.sums + i * sums_per_unit};
  };
  // libjpeg keeps the running DC in an int and stores its low 16 bits.
  using Dc = std::array<std::uint16_t, 3>;
  // The running DC values where unit row `uy` starts.
  const auto dc_at_row = [&](std::uint64_t uy) {
    Dc dc{};
    for (std::uint64_t unit = 0; unit < uy * units_x; ++unit) {
      const std::int16_t* diffs = unit_data(unit).first;
      int b = 0;
      for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        const int blocks = grey ? 1 : c.comp_info[i].h_samp_factor * c.comp_info[i].v_samp_factor;
        for (int j = 0; j < blocks; ++j, ++b)
          dc[i] = static_cast<std::uint16_t>(dc[i] + static_cast<std::uint16_t>(diffs[b]));
      }
    }
    return dc;
  };
  static const YccTables ycc_tables;
  // A unit gives (hmax × vmax) × scale² pixels: from each block its DC term
  // alone, or its reduced inverse DCT's samples.
  const auto unit_rows = [&](std::uint64_t uy_begin, std::uint64_t uy_end, Dc dc) {
    const auto uh = static_cast<std::uint64_t>(hmax) * static_cast<std::uint64_t>(scale);
    const auto uv = static_cast<std::uint64_t>(vmax) * static_cast<std::uint64_t>(scale);
    for (std::uint64_t uy = uy_begin; uy < uy_end; ++uy) {
      for (std::uint64_t ux = 0; ux < units_x; ++ux) {
        const auto [diffs, sums] = unit_data(uy * units_x + ux);
        std::array<std::array<std::uint8_t, 16>, 3> samples{};  // per component, the unit's pixels row by row
        int b = 0;
        const std::int16_t* s = sums;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
          const std::uint64_t bh = grey ? 1 : static_cast<std::uint64_t>(c.comp_info[i].h_samp_factor);
          const std::uint64_t bv = grey ? 1 : static_cast<std::uint64_t>(c.comp_info[i].v_samp_factor);
          const auto size = static_cast<std::uint64_t>(layout.blocks[static_cast<std::size_t>(b)].size);
          for (std::uint64_t by = 0; by < bv; ++by) {
            for (std::uint64_t bx = 0; bx < bh; ++bx, ++b) {
              dc[i] = static_cast<std::uint16_t>(dc[i] + static_cast<std::uint16_t>(diffs[b]));
              const int dcq = static_cast<std::int16_t>(dc[i]) * quant[i][0];
              std::uint8_t* corner = samples[i].data() + by * size * uh + bx * size;
              if (size == 1) {
                *corner = kIdctLimit[static_cast<std::size_t>((dcq + 4) >> 3) & 1023];
                continue;
              }
              for (std::uint64_t r = 0; r < size; ++r) {
                for (std::uint64_t q = 0; q < size; ++q) {
                  corner[r * uh + q] = kIdctLimit[static_cast<std::size_t>((dcq + s[r * size + q]) >> 3) & 1023];
                }
              }
              s += size * size;
            }
          }
        }
        for (std::uint64_t r = 0; r < uv; ++r) {
          const std::uint64_t y = uy * uv + r;
          if (y < want.y || y >= std::uint64_t{want.y} + want.height) continue;
          std::uint8_t* row = out.pixels.data() + (y - want.y) * out.stride();
          for (std::uint64_t u = 0; u < uh; ++u) {
            const std::uint64_t x = ux * uh + u;
            if (x < want.x || x >= std::uint64_t{want.x} + want.width) continue;
            std::uint8_t* o = row + (x - want.x) * 3;
            const std::size_t at = r * uh + u;
            const int yy = samples[0][at];
            if (grey) {
              o[0] = o[1] = o[2] = static_cast<std::uint8_t>(yy);
              continue;
            }
            const std::size_t cb = samples[1][at], cr = samples[2][at];
            o[0] = clamp255(yy + ycc_tables.cr_r[cr]);
            o[1] = clamp255(yy + static_cast<int>((ycc_tables.cb_g[cb] + ycc_tables.cr_g[cr]) >> 16));
            o[2] = clamp255(yy + ycc_tables.cb_b[cb]);
          }
        }
      }
    }
  };
  // The unit rows that hold the part, the lower half on a second thread when
  // the reading had one.
  const auto unit_height = static_cast<std::uint64_t>(vmax) * static_cast<std::uint64_t>(scale);
  const std::uint64_t first_row = want.y / unit_height;
  const std::uint64_t end_row =
      std::min<std::uint64_t>(units_y, (std::uint64_t{want.y} + want.height + unit_height - 1) / unit_height);
  const std::uint64_t middle = split > 0 ? first_row + (end_row - first_row) / 2 : end_row;
  {
    std::jthread lower;
    if (middle < end_row) lower = std::jthread([&] { unit_rows(middle, end_row, dc_at_row(middle)); });
    unit_rows(first_row, middle, dc_at_row(first_row));
  }
  return out;
}

}  // namespace lumora::printing
