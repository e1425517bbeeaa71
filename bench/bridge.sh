#!/usr/bin/env bash
# Bridge round trips measured inside the real web view: a command with a tiny
# reply, and a 20 MB file's data URL (about 27 MB of text) into the page as a
# string. Goals: tiny median under 1 ms, the large reply under 400 ms.
#   bench/bridge.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
probe=$build/tests/shell/window_probe
[ -x "$probe" ] || { echo "build first: $probe is missing" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 20971520 /dev/urandom >"$tmp/photo.jpg"
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache
export WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
script="
const invoke = window.__lumora_invoke;
const median = (xs) => { xs.sort((a, b) => a - b); return xs[xs.length >> 1]; };
// The page's clock is coarse (about 1 ms), so tiny calls are timed in
// batches of 25 and the median batch mean is reported.
const tiny = [];
for (let b = 0; b < 20; b++) {
  const t = performance.now();
  for (let i = 0; i < 25; i++) await invoke('search_images', { folder: '$tmp/none', query: '' });
  tiny.push((performance.now() - t) / 25);
}
const large = [];
let chars = 0;
for (let i = 0; i < 7; i++) {
  const t = performance.now();
  const url = await invoke('read_image_as_data_url', { path: '$tmp/photo.jpg' });
  large.push(performance.now() - t);
  chars = url.length;
  if (typeof url !== 'string' || url.length < 27000000) throw new Error('short reply ' + String(url).slice(0, 80));
}
return { tinyMedianMs: +median(tiny).toFixed(3), largeMedianMs: +median(large).toFixed(1), largeChars: chars };
"
LUMORA_PROBE_ANSWER=$tmp/answer "$root/tests/support/with-xvfb.sh" dbus-run-session -- "$probe" "$script" >"$tmp/probe.log" 2>&1 || true
out=$(cat "$tmp/answer" 2>/dev/null || echo "failed: no answer; see the probe's output below"; )
case $out in ok*) ;; *) cat "$tmp/probe.log" >&2 ;; esac
echo "bridge: $out"
