#!/usr/bin/env bash
# Cross-builds for 64-bit Windows the libraries that Debian does not ship for
# mingw-w64, from Debian's own source packages at the versions Debian ships,
# as static libraries only (no tests, tools or documentation):
#   simdjson, libjpeg-turbo, libspng, libexif, brotli, and GoogleTest (from
#   Debian's googletest package, for the test programs).
# zlib comes ready-made from Debian (libz-mingw-w64-dev); nlohmann-json is
# headers only and copied from the build machine's Debian package. The HTTPS
# client is the system's WinHTTP, which needs nothing here. The WebView2 SDK
# (the window's headers and loader) comes from NuGet at a pinned version
# through the .NET SDK's own client, into DIR/prefix/webview2.
#
# usage: tools/windows-deps.sh DIR   (sources, builds and the prefix under DIR)
# Each library is built once: a stamp names its version and the cross
# compiler's, so a second run only checks the stamps. Two runs at once (two
# checkouts sharing one DIR) take turns. Prints the prefix's path last.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$dir/prefix
jobs=${JOBS:-2}
triple=x86_64-w64-mingw32
toolchain=$here/cmake/toolchains/$triple.cmake
mkdir -p "$dir/src" "$dir/build" "$prefix/lib/pkgconfig" "$prefix/include"
exec 9>"$dir/.lock"
flock 9

# Debian's versions, pinned: a new version is a deliberate change here.
declare -A version=(
  [simdjson]=3.0.1-1
  [libjpeg-turbo]=1:2.1.5-2
  [libspng]=0.7.3-3
  [libexif]=0.6.24-1+deb12u1
  [brotli]=1.0.9-2
)

log() { echo "windows-deps: $*" >&2; }

# The unpacked source tree of Debian's source package, Debian's patches applied.
source_of() {
  local pkg=$1 ver=${version[$1]}
  local upstream=${ver#*:}
  upstream=${upstream%-*}
  local tree=$dir/src/$pkg-$upstream
  if [ ! -d "$tree" ]; then
    log "fetching the source of $pkg $ver"
    (cd "$dir/src" && apt-get source -qq --only-source "$pkg=$ver" >/dev/null)
  fi
  [ -d "$tree" ] || { log "no source tree at $tree"; exit 1; }
  echo "$tree"
}

# A new cross compiler builds everything again: its runtime is linked in.
compiler=$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix 2>/dev/null || $triple-gcc-posix -dumpfullversion)
stamp() { local s="$1-$2-gcc$compiler"; echo "$prefix/.built-${s//[:\/]/_}"; }
done_already() { [ -f "$(stamp "$1" "$2")" ]; }
mark_done() {
  touch "$(stamp "$1" "$2")"
  log "built $1 in $((SECONDS - started)) s"
}
started=$SECONDS
begin() { log "building $1"; started=$SECONDS; }

cmake_build() {  # name source-dir [cmake args...]
  local name=$1 src=$2; shift 2
  rm -rf "$dir/build/$name"
  cmake -S "$src" -B "$dir/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DLUMORA_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER= \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >"$dir/build/$name.log" 2>&1 ||
    { tail -n 30 "$dir/build/$name.log" >&2; exit 1; }
}

# Compiles C sources straight into a static library, for sources whose own
# build does not fit a cross build (see where it is used). Two at a time.
compile_c() {  # library objdir cflags... -- sources...
  local lib=$1 obj=$2; shift 2
  local cflags=()
  while [ "$1" != "--" ]; do cflags+=("$1"); shift; done
  shift
  local n=0 pids=() p
  for c in "$@"; do
    n=$((n + 1))
    $triple-gcc-posix -O2 "${cflags[@]}" -c "$c" -o "$obj/$n.o" 2>>"$obj.log" &
    pids+=($!)
    if ((${#pids[@]} >= jobs)); then
      for p in "${pids[@]}"; do wait "$p" || { tail -n 20 "$obj.log" >&2; exit 1; }; done
      pids=()
    fi
  done
  for p in "${pids[@]}"; do wait "$p" || { tail -n 20 "$obj.log" >&2; exit 1; }; done
  rm -f "$lib"
  $triple-ar rcs "$lib" "$obj"/*.o
}

pc() {  # name description version libs [cflags]
  cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
Name: $1
Description: $2 (cross-built static library)
Version: $3
Libs: -L\${prefix}/lib $4
Cflags: -I\${prefix}/include ${5:-}
EOF
}

# zlib: Debian's own mingw build.
[ -f /usr/$triple/lib/libz.a ] || { log "libz-mingw-w64-dev is missing (tools/setup.sh installs it)"; exit 1; }
[ -f "$prefix/lib/pkgconfig/zlib.pc" ] || pc zlib "zlib from libz-mingw-w64-dev" 1.2.13 "-L/usr/$triple/lib -lz"

# nlohmann-json: headers only, the same files as the Linux build uses.
if [ ! -d "$prefix/include/nlohmann" ]; then
  cp -r /usr/include/nlohmann "$prefix/include/"
  mkdir -p "$prefix/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi

# GoogleTest from Debian's googletest package. Its sources are on this machine
# already (/usr/src), so it is built beside the others, overlapping their
# downloads and their single-threaded configure steps.
gtest_build=""
pkg=googletest ver=$(dpkg-query -W -f='${Version}' googletest)
if ! done_already $pkg "$ver"; then
  (
    begin $pkg
    cmake_build $pkg /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=OFF
    cmake --build "$dir/build/$pkg" -j"$jobs" >>"$dir/build/$pkg.log" 2>&1 || { tail -n 30 "$dir/build/$pkg.log" >&2; exit 1; }
    cmake --install "$dir/build/$pkg" >>"$dir/build/$pkg.log" 2>&1
    mark_done $pkg "$ver"
  ) &
  gtest_build=$!
fi

pkg=simdjson ver=${version[$pkg]}
if ! done_already $pkg "$ver"; then
  src=$(source_of $pkg)
  begin $pkg
  cmake_build $pkg "$src" -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=ON
  cmake --build "$dir/build/$pkg" -j"$jobs" >>"$dir/build/$pkg.log" 2>&1
  cmake --install "$dir/build/$pkg" >>"$dir/build/$pkg.log" 2>&1
  mark_done $pkg "$ver"
fi

pkg=libjpeg-turbo ver=${version[$pkg]}
if ! done_already $pkg "$ver+libjpeg"; then
  src=$(source_of $pkg)
  begin $pkg
  # Without nasm the SIMD parts are left out; the C paths decode the same.
  cmake_build $pkg "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DWITH_SIMD=OFF
  cmake --build "$dir/build/$pkg" -j"$jobs" --target turbojpeg-static >>"$dir/build/$pkg.log" 2>&1
  cp "$dir/build/$pkg/libturbojpeg.a" "$prefix/lib/"
  cp "$src/turbojpeg.h" "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$dir/build/$pkg/jconfig.h" \
    "$prefix/include/"
  pc libturbojpeg "TurboJPEG" 2.1.5 "-lturbojpeg"
  # The TurboJPEG library holds all of libjpeg too: one library serves both
  # interfaces, rather than compiling the same sources a second time.
  pc libjpeg "libjpeg's interface of libjpeg-turbo" 2.1.5 "-lturbojpeg"
  mark_done $pkg "$ver+libjpeg"
fi

pkg=libspng ver=${version[$pkg]}
if ! done_already $pkg "$ver"; then
  src=$(source_of $pkg)
  begin $pkg
  cmake_build $pkg "$src" -DSPNG_STATIC=ON -DBUILD_EXAMPLES=OFF \
    -DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include
  cmake --build "$dir/build/$pkg" -j"$jobs" --target spng_static >>"$dir/build/$pkg.log" 2>&1
  cp "$dir/build/$pkg/libspng_static.a" "$prefix/lib/libspng.a"
  cp "$src/spng/spng.h" "$prefix/include/"
  # SPNG_STATIC: the header would otherwise declare the functions as DLL imports.
  pc spng "libspng" 0.7.3 "-lspng -L/usr/$triple/lib -lz" "-DSPNG_STATIC"
  mark_done $pkg "$ver"
fi

pkg=libexif ver=${version[$pkg]}
if ! done_already $pkg "$ver"; then
  src=$(source_of $pkg)
  begin $pkg
  # Debian's source has no generated configure script, and autoreconf would
  # need libtool and gettext's tools; the library is plain C whose only
  # configuration is the message catalogue, which we leave out. So its
  # sources are compiled directly.
  obj=$dir/build/$pkg
  rm -rf "$obj" && mkdir -p "$obj"
  printf '#define GETTEXT_PACKAGE "libexif-12"\n#define LOCALEDIR ""\n' >"$obj/config.h"
  mkdir -p "$obj/libexif"
  echo '#include <stdint.h>' >"$obj/libexif/_stdint.h"  # what configure would write for a C99 compiler
  compile_c "$prefix/lib/libexif.a" "$obj" -I"$obj" -I"$src" -I"$src/libexif" -- \
    "$src"/libexif/*.c "$src"/libexif/*/*.c
  mkdir -p "$prefix/include/libexif"
  (cd "$src/libexif" && cp --parents *.h */*.h "$prefix/include/libexif/")
  cp "$obj/libexif/_stdint.h" "$prefix/include/libexif/"
  pc libexif "libexif" 0.6.24 "-lexif"
  mark_done $pkg "$ver"
fi

pkg=brotli ver=${version[$pkg]}
if ! done_already $pkg "$ver"; then
  src=$(source_of $pkg)
  begin $pkg
  # Brotli 1.0.9's CMake project predates cross builds (its compiler checks
  # fail under a toolchain file); its library is plain C in three folders.
  for l in common dec enc; do
    obj=$dir/build/$pkg-$l
    rm -rf "$obj" && mkdir -p "$obj"
    compile_c "$prefix/lib/libbrotli$l.a" "$obj" -I"$src/c/include" -- "$src"/c/$l/*.c
  done
  cp -r "$src/c/include/brotli" "$prefix/include/"
  pc libbrotlicommon "Brotli common" 1.0.9 "-lbrotlicommon"
  pc libbrotlienc "Brotli encoder" 1.0.9 "-lbrotlienc -lbrotlicommon"
  pc libbrotlidec "Brotli decoder" 1.0.9 "-lbrotlidec -lbrotlicommon"
  mark_done $pkg "$ver"
fi

# The WebView2 SDK: its headers for the window, and the x64 loader DLL, which
# its licence (BSD-style, copied beside it) lets us ship beside the program.
# Fetched by `dotnet restore` of a download-only project, so that NuGet's own
# client fetches and verifies the package; nothing of it enters the repository.
webview2_version=1.0.3719.77
if ! done_already webview2 "$webview2_version"; then
  begin webview2
  command -v dotnet >/dev/null || { log "dotnet (the .NET SDK) is needed to fetch the WebView2 SDK from NuGet"; exit 1; }
  nuget=$dir/nuget
  mkdir -p "$nuget"
  printf '%s\n' '<Project Sdk="Microsoft.NET.Sdk">' \
    "  <PropertyGroup><TargetFramework>net$(dotnet --version | cut -d. -f1).0</TargetFramework></PropertyGroup>" \
    "  <ItemGroup><PackageDownload Include=\"Microsoft.Web.WebView2\" Version=\"[$webview2_version]\" /></ItemGroup>" \
    '</Project>' >"$nuget/webview2.csproj"
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$nuget/webview2.csproj" --packages "$nuget/packages" \
    >"$nuget/restore.log" 2>&1 ||
    { tail -n 20 "$nuget/restore.log" >&2; log "NuGet did not serve Microsoft.Web.WebView2 $webview2_version"; exit 1; }
  pkg_dir=$nuget/packages/microsoft.web.webview2/$webview2_version
  rm -rf "$prefix/webview2" && mkdir -p "$prefix/webview2/include" "$prefix/webview2/bin"
  cp "$pkg_dir/build/native/include/WebView2.h" "$pkg_dir/build/native/include/WebView2EnvironmentOptions.h" \
    "$prefix/webview2/include/"
  # The header names <EventToken.h>; mingw-w64 ships it in lower case.
  echo '#include <eventtoken.h>' >"$prefix/webview2/include/EventToken.h"
  cp "$pkg_dir/build/native/x64/WebView2Loader.dll" "$pkg_dir/LICENSE.txt" "$prefix/webview2/bin/"
  echo "$webview2_version" >"$prefix/webview2/VERSION"
  mark_done webview2 "$webview2_version"
fi

if [ -n "$gtest_build" ]; then wait "$gtest_build" || { log "googletest failed"; exit 1; }; fi
rm -rf "$dir/build"/*/  # objects are not needed once installed; the logs stay
echo "$prefix"
