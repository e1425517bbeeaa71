#!/bin/sh
# Benchmarks of the local commands against their peers, in one run:
#   print_sheet (lumora-invoke, no-op print program) vs ImageMagick, Pillow, libvips
#   search_images over 200,000 files vs find
#   read_image_as_data_url of 20 MiB vs base64 -w0
# Usage: bench/run_local.sh [BUILD-DIR] [ROUNDS]
#   BUILD-DIR defaults to build-bench (configured Release, without the page).
# Installs the peers' Debian packages (python3-pil, libvips-dev) when missing and
# makes the inputs with ../shared/anchors/make_inputs.sh under $ANCHORS_TMP.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
anchors=${ANCHORS_DIR:-$root/../shared/anchors}
build=${1:-$root/build-bench}
rounds=${2:-5}
export ANCHORS_TMP=${ANCHORS_TMP:-/tmp/anchors}

missing=""
for p in python3-pil libvips-dev imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  echo "bench: installing$missing" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

if [ ! -x "$build/lumora-invoke" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_UI=OFF -DLUMORA_BUILD_TESTS=OFF -DLUMORA_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" -j2 --target lumora-invoke sheet_steps >/dev/null

sh "$anchors/make_inputs.sh" >/dev/null
mkdir -p "$ANCHORS_TMP/bin"
if [ ! -x "$ANCHORS_TMP/bin/sheet_vips" ] || [ "$anchors/sheet_vips.cpp" -nt "$ANCHORS_TMP/bin/sheet_vips" ]; then
  # shellcheck disable=SC2046
  g++ -O2 "$anchors/sheet_vips.cpp" -o "$ANCHORS_TMP/bin/sheet_vips" $(pkg-config --cflags --libs vips-cpp)
fi

exec /usr/bin/python3 "$here/run_local.py" --invoke "$build/lumora-invoke" --anchors "$anchors" \
  --inputs "$ANCHORS_TMP" --rounds "$rounds" --steps "$build/bench/sheet_steps"
