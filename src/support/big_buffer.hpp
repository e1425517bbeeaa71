#pragma once
// Large buffers filled once: photos, data URLs, decoded images.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumora {

// Asks the system to back the whole pages inside [p, p + n) with huge pages
// where it can. A fresh buffer of tens of megabytes otherwise takes a page
// fault every 4 KiB on first touch, and on virtual machines those faults cost
// more than filling the buffer. A hint only: nothing changes where the system
// does not offer it.
void advise_huge_pages(void* p, std::size_t n);

// Resizes an empty container to `n` elements, advising huge pages first.
template <class Container>
void resize_fresh(Container& c, std::size_t n) {
  c.reserve(n);
  advise_huge_pages(c.data(), c.capacity() * sizeof(typename Container::value_type));
  c.resize(n);
}

// `n` bytes, not zeroed, starting on a huge page's boundary and advised as
// above, so that a buffer of a few megabytes written once takes a handful of
// page faults instead of one for every 4 KiB: where faults are slow (virtual
// machines) those cost more than what is written. The block under a buffer
// of a huge page or more is larger by two huge pages of address space, which
// are never touched.
class FreshBuffer {
 public:
  explicit FreshBuffer(std::size_t n);
  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<std::uint8_t[]> block_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace lumora
