#!/usr/bin/env bash
# Cross-builds the Windows host on this machine with mingw-w64: lumora-desktop.exe
# (the WebView2 window, with WebView2Loader.dll beside it), lumora-invoke.exe
# and the native test programs. The page embedded is the placeholder unless
# LUMORA_BUILD_UI=ON (npm builds ui/ then). The libraries Debian does not ship
# for mingw, and the WebView2 SDK, are fetched and built once for the
# machine by tools/windows-deps.sh (see below).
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
# share it between two checkouts, and a miss costs the cache's own
# preprocessing run: a unity tree compiles without it. Where a warm cache from
# another checkout is at hand, LUMORA_WINDOWS_UNITY=OFF (with the cache) may
# be the quicker build.
opt=${LUMORA_WINDOWS_OPT:--O1}
unity=${LUMORA_WINDOWS_UNITY:-ON}
ccache=ON
[ "$unity" = ON ] && ccache=OFF

# The cross-built libraries are the machine's, like NuGet's package cache:
# built once and shared by every tree and checkout (LUMORA_WINDOWS_DEPS
# names another folder).
deps=${LUMORA_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/lumora-desktop/windows-deps}
prefix=$(bash "$root/tools/windows-deps.sh" "$deps" | tail -n 1)
# The page is compiled into lumora-desktop.exe by lumora-embed-assets, a tool
# of this machine: built here with the machine's own compiler.
embed=$build/host/lumora-embed-assets
if [ ! -x "$embed" ] || [ "$root/tools/embed-assets/main.cpp" -nt "$embed" ]; then
  mkdir -p "$build/host"
  # shellcheck disable=SC2046  # pkg-config's flags are separate words
  c++ -std=c++20 -O1 "$root/tools/embed-assets/main.cpp" -o "$embed" $(pkg-config --cflags --libs libbrotlienc)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_WERROR=ON \
  -DCMAKE_C_FLAGS_RELEASE="$opt -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$opt -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake" -DLUMORA_WINDOWS_PREFIX="$prefix" \
  -DLUMORA_EMBED_ASSETS="$embed" -DLUMORA_BUILD_UI="${LUMORA_BUILD_UI:-OFF}" -DLUMORA_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD="$unity" -DLUMORA_CCACHE="$ccache" >/dev/null
# LUMORA_WINDOWS_TARGETS builds only the targets named (the setup program's).
# shellcheck disable=SC2086  # one word per target
cmake --build "$build" -j"$jobs" ${LUMORA_WINDOWS_TARGETS:+--target $LUMORA_WINDOWS_TARGETS}
echo "build-windows: $build/lumora-desktop.exe, lumora-invoke.exe and the test programs are built"
