/*
 * Checks run-time loading against the system's zlib and C library. A DynamicLibrary takes a list
 * of candidate names, bind_all looks up functions in it for LazyFunction objects, and those are
 * then called like ordinary functions. Failures come back as values carrying a text, whose wording
 * the tests pin.
 */
#include "platform/linux/dynamic_library.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

namespace lumora::platform {
namespace {

TEST(DynamicLibrary, OpensTheFirstNameThatLoadsAndSaysWhyNoneDid) {
  const DynamicLibrary none({"liblumora-absent.so.9"});
  EXPECT_FALSE(none.loaded());
  EXPECT_NE(none.error().find("liblumora-absent.so.9"), std::string::npos) << none.error();
  EXPECT_EQ(none.find("zlibVersion"), nullptr);

  // The absent name comes first, so success shows that the search goes on past a failure.
  const DynamicLibrary fallback({"liblumora-absent.so.9", "libz.so.1"});
  EXPECT_TRUE(fallback.loaded());
  EXPECT_NE(fallback.find("zlibVersion"), nullptr);
}

TEST(DynamicLibrary, BoundFunctionsCallThroughWithFixedAndVariableArguments) {
  const DynamicLibrary zlib({"libz.so.1"});
  const DynamicLibrary libc({"libc.so.6"});
  LazyFunction<decltype(&::zlibVersion)> version{"zlibVersion"};
  LazyFunction<decltype(&::adler32)> checksum{"adler32"};
  LazyFunction<int (*)(char*, std::size_t, const char*, ...)> format{"snprintf"};
  ASSERT_TRUE(bind_all(zlib, "zlib", version, checksum));
  ASSERT_TRUE(bind_all(libc, "the C library", format));

  // Only the declarations come from zlib.h: the test program does not link zlib.
  EXPECT_STREQ(version(), ZLIB_VERSION);
  const Bytef data[] = {'l', 'u', 'm', 'o', 'r', 'a'};
  // From the seed 1 the six bytes give a low half of 1 + 656 = 657; the running sums 109, 226,
  // 335, 446, 560 and 657 give a high half of 2333, and 2333 * 65536 + 657 = 152896145.
  EXPECT_EQ(checksum(1, data, sizeof data), 152896145u);
  char out[64];
  EXPECT_EQ(format(out, sizeof out, "%s %d %.1f %c", "copies", 20, 3.5, 'x'), 15);
  EXPECT_STREQ(out, "copies 20 3.5 x");
}

TEST(DynamicLibrary, AMissingLibraryOrFunctionIsAnErrorNamingIt) {
  LazyFunction<decltype(&::zlibVersion)> version{"zlibVersion"};
  LazyFunction<int (*)(int)> absent{"lumora_no_such_function"};

  const auto no_library = bind_all(DynamicLibrary({"liblumora-absent.so.9"}), "The test library", version);
  ASSERT_FALSE(no_library);
  EXPECT_EQ(no_library.error().rfind("The test library cannot be loaded: ", 0), 0u) << no_library.error();

  // zlibVersion exists here, so the error must name the second function.
  const auto no_function = bind_all(DynamicLibrary({"libz.so.1"}), "zlib", version, absent);
  ASSERT_FALSE(no_function);
  EXPECT_EQ(no_function.error(), "zlib lacks lumora_no_such_function: it is too old or damaged");
}

}  // namespace
}  // namespace lumora::platform
