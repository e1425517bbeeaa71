#pragma once
// Large buffers filled once: photos, data URLs, decoded images.
#include <cstddef>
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

}  // namespace lumora
