#include "support/big_buffer.hpp"

#include <cstdint>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace lumora {

void advise_huge_pages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  // The advice applies to whole huge pages inside the block; the pointer is
  // moved by an offset rather than made from an integer.
  const auto base = reinterpret_cast<std::uintptr_t>(p);
  const auto begin = (base + kHuge - 1) & ~(kHuge - 1);
  const auto end = (base + n) & ~(kHuge - 1);
  if (end > begin) ::madvise(static_cast<char*>(p) + (begin - base), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace lumora
