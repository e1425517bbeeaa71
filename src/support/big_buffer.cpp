#include "support/big_buffer.hpp"

#include <cstdint>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace lumora {
namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

void advise_huge_pages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // The advice applies to whole huge pages inside the block; the pointer is
  // moved by an offset rather than made from an integer.
  const auto base = reinterpret_cast<std::uintptr_t>(p);
  const auto begin = (base + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (base + n) & ~(kHugePage - 1);
  if (end > begin) ::madvise(static_cast<char*>(p) + (begin - base), end - begin, MADV_HUGEPAGE);
#endif
}

FreshBuffer::FreshBuffer(std::size_t n) : size_(n) {
  if (n < kHugePage) {
    // Too small for a huge page to be worth the spare space.
    block_ = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    data_ = block_.get();
    return;
  }
  block_ = std::make_unique_for_overwrite<std::uint8_t[]>(n + 2 * kHugePage);
  const auto base = reinterpret_cast<std::uintptr_t>(block_.get());
  data_ = block_.get() + (((base + kHugePage - 1) & ~(kHugePage - 1)) - base);
  // Whole huge pages, the last one running into the spare space behind.
  advise_huge_pages(data_, (n + kHugePage - 1) / kHugePage * kHugePage);
}

}  // namespace lumora
