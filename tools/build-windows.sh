#!/usr/bin/env bash
# Cross-builds the Windows host on this machine with mingw-w64: lumora-invoke.exe
# and the native test programs, everything but the window (WebView2 is not
# available here). The libraries Debian does not ship for mingw are built once
# into build-windows/deps by tools/windows-deps.sh.
#
# usage: tools/build-windows.sh [BUILD_DIR]   (default build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}
jobs=${JOBS:-2}

# This tree exists for the tests under Wine, so it is built for build time:
# at -O1, about a third less compile time than Release's -O3, with the tests
# running no slower to notice (the resampler keeps its own -O3); and as a
# unity build, each target's sources compiled together, so that the large
# headers (the JSON library, GoogleTest, the Windows API) are read once per
# target rather than once per source, which roughly halves the rest. A build
# for the shops is an ordinary Release build (docs/WINDOWS.md).
# A unity source names its parts by absolute path, so ccache is unlikely to
# share it between two checkouts; where a warm cache from another checkout is
# at hand, LUMORA_WINDOWS_UNITY=OFF may be the quicker build.
opt=${LUMORA_WINDOWS_OPT:--O1}
unity=${LUMORA_WINDOWS_UNITY:-ON}

prefix=$(bash "$root/tools/windows-deps.sh" "$build/deps" | tail -n 1)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_WERROR=ON \
  -DCMAKE_C_FLAGS_RELEASE="$opt -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$opt -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake" -DLUMORA_WINDOWS_PREFIX="$prefix" \
  -DLUMORA_BUILD_UI=OFF -DLUMORA_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD="$unity" >/dev/null
cmake --build "$build" -j"$jobs"
echo "build-windows: $build/lumora-invoke.exe and the test programs are built"
