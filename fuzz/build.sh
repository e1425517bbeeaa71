#!/bin/sh
# Builds the libFuzzer target with clang, AddressSanitizer and UBSan.
#   fuzz/build.sh [BUILD-DIR]            (default: build-fuzz beside fuzz/)
# Then, for a short run as in CI:
#   fuzz/run.sh [SECONDS]                (builds if needed; default 20 seconds)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$root/build-fuzz}
mkdir -p "$out"
CXX=${CXX:-clang++}
pkgs="spng libjpeg libexif"
# shellcheck disable=SC2046
$CXX -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" $(pkg-config --cflags $pkgs) \
  "$here/decode_fuzz.cpp" \
  "$root/src/support/base64.cpp" "$root/src/support/big_buffer.cpp" \
  "$root/src/printing/data_url.cpp" "$root/src/printing/decode.cpp" "$root/src/printing/resample.cpp" \
  $(pkg-config --libs $pkgs) \
  -o "$out/decode_fuzz"
echo "$out/decode_fuzz"
