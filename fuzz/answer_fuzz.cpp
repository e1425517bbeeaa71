// libFuzzer target for the vendor service's answers: UTF-8 repair, the
// nesting limit, JSON parsing, and writing the value out again for the page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "online/answer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto answer = lumora::online::parse_answer(body);
  if (answer) (void)answer->dump();
  return 0;
}
