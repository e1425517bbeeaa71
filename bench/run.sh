#!/bin/sh
# Every benchmark, each beside its peers in the same run:
#   the local commands against ImageMagick, Pillow, libvips, find and base64;
#   the bridge's round trips inside the real web view;
#   the photo workspace (grid, image view, sheet, memory) in the real window;
#   start-up and memory against a bare WebKitGTK window.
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
echo
echo "== the photo workspace in the real window"
cmake --build "$root/build" -j2 --target window_probe lumora-invoke >/dev/null
bash "$here/window.sh" "$root/build"
echo
echo "== start-up against a bare WebKitGTK window"
bash "$here/startup.sh" "$root/build"
