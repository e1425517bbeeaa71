#!/bin/sh
# Every benchmark, each beside its peers in the same run:
#   the local commands against ImageMagick, Pillow, libvips, find and base64;
#   the bridge's round trips inside the real web view.
#   bench/run.sh [ROUNDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
"$here/run_local.sh" "$root/build-bench" "${1:-5}"
echo
echo "== bridge round trips in the web view"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j2 --target window_probe >/dev/null
bash "$here/bridge.sh" "$root/build"
