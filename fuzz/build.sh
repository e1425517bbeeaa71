#!/bin/sh
# Builds the libFuzzer targets (clang, AddressSanitizer and UBSan, every
# library instrumented) in a CMake tree of their own. Warnings are the GCC
# build's business (tools/test.sh), not the fuzzers'.
#   fuzz/build.sh [BUILD-DIR]            (default: build-fuzz beside fuzz/)
# The targets land in BUILD-DIR/fuzz: decode_fuzz, args_fuzz, answer_fuzz,
# base64_fuzz. fuzz/run.sh runs each briefly; bench/fuzz.sh for longer.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$root/build-fuzz}
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLUMORA_FUZZ=ON -DLUMORA_WERROR=OFF \
  -DLUMORA_BUILD_UI=OFF -DLUMORA_BUILD_TESTS=OFF -DLUMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$out" -j"${JOBS:-2}" --target fuzz_targets
echo "$out/fuzz"
