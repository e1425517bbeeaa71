#!/usr/bin/env bash
# Builds the Windows setup program, lumora-desktop-VERSION-setup.exe, with NSIS
# (packaging/windows/lumora-desktop.nsi): lumora-desktop.exe, lumora-invoke.exe
# and the WebView2 loader DLL (with its licence) into Program Files, a Start
# menu shortcut, an uninstaller registered with Windows, and a check for the
# WebView2 Runtime. Prints the setup program's path and size.
#
# usage: tools/package-windows.sh
#   By default a Release build with the page (npm) in build-windows-release;
#   BUILD_DIR=DIR packages the programs already built there instead (the
#   tests package build-windows, whose page is the placeholder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -n "${LUMORA_SKIP_SETUP:-}" ] || bash "$root/tools/setup.sh" >&2

if [ -z "${BUILD_DIR:-}" ]; then
  build=$root/build-windows-release
  # The cross-built libraries and the SDK are the machine's, shared with the test build.
  LUMORA_WINDOWS_OPT=-O2 LUMORA_BUILD_UI=ON \
    LUMORA_WINDOWS_TARGETS="lumora-desktop lumora-invoke" bash "$root/tools/build-windows.sh" "$build" >&2
else
  build=$(cd "$BUILD_DIR" && pwd)
fi

version=$(sed -n 's/^project(lumora-desktop VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "package-windows: no version in CMakeLists.txt" >&2; exit 1; }
# The SDK's licence lies beside the loader DLL the build used.
loader=$(sed -n 's/^WEBVIEW2_LOADER_DLL:FILEPATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
license=${loader:+$(dirname "$loader")/LICENSE.txt}
for f in lumora-desktop.exe lumora-invoke.exe WebView2Loader.dll; do
  [ -f "$build/$f" ] || { echo "package-windows: $build/$f is missing (tools/build-windows.sh builds it)" >&2; exit 1; }
done
[ -n "$license" ] && [ -f "$license" ] || { echo "package-windows: the WebView2 SDK's LICENSE.txt is missing (tools/windows-deps.sh)" >&2; exit 1; }

stage=$build/setup-stage
rm -rf "$stage" && mkdir -p "$stage"
# The debugging symbols stay in the build tree.
for f in lumora-desktop.exe lumora-invoke.exe; do
  x86_64-w64-mingw32-strip -o "$stage/$f" "$build/$f"
done
cp "$build/WebView2Loader.dll" "$stage/"
cp "$license" "$stage/WebView2Loader-LICENSE.txt"

out=$build/lumora-desktop-$version-setup.exe
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DICON="$root/src/shell/windows/lumora-desktop.ico" \
  -DOUTFILE="$out" "$root/packaging/windows/lumora-desktop.nsi" >&2
echo "package-windows: $out ($(du -k "$out" | cut -f1) KiB)" >&2
echo "$out"
