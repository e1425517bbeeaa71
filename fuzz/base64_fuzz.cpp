// libFuzzer target for Base64. Encoding then decoding gives the bytes back,
// and any text the strict decoder accepts is exactly what encoding its bytes
// gives (one text per byte string: no stray padding or leftover bits).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "support/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string encoded = lumora::base64_encode(bytes);
  auto back = lumora::base64_decode(encoded);
  if (!back || back->size() != size || !std::equal(back->begin(), back->end(), data)) std::abort();

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto decoded = lumora::base64_decode(text)) {
    if (lumora::base64_encode(*decoded) != text) std::abort();
  }
  return 0;
}
