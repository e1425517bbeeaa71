#!/usr/bin/env bash
# Builds the Debian package: a Release build with Debian's hardening flags,
# then CPack's DEB generator. Prints the package's path, size and dependencies.
#   tools/package.sh                     build-package/lumora-desktop_VERSION_ARCH.deb
#   BUILD_DIR=build tools/package.sh     package an existing build tree as it is
#                                        (the test suite reuses the tree it has just built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ -n "${LUMORA_SKIP_SETUP:-}" ] || bash tools/setup.sh
jobs=${JOBS:-2}

if [ -n "${BUILD_DIR:-}" ]; then
  build=$BUILD_DIR
  [ -f "$build/CPackConfig.cmake" ] || { echo "package: $build is not a configured build tree" >&2; exit 1; }
else
  build=build-package
  # Stack protector, fortified libc calls, full RELRO and bind-now, as Debian's
  # own packages are built; the optimisation level stays Release's.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP="-g -O2" DEB_CXXFLAGS_MAINT_STRIP="-g -O2"
  CFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
  CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
  LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
  export CFLAGS CXXFLAGS LDFLAGS
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF -DLUMORA_BUILD_BENCH=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
fi
cmake --build "$build" -j"$jobs" --target lumora-desktop lumora-invoke lumora_desktop_files

rm -f "$build"/lumora-desktop_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
deb=$(ls "$build"/lumora-desktop_*.deb)
echo "$deb"
echo "size: $(du -k "$deb" | cut -f1) KiB packed, $(dpkg-deb -f "$deb" Installed-Size) KiB installed"
echo "depends: $(dpkg-deb -f "$deb" Depends)"
