#!/usr/bin/env bash
# The page in the real window at the size it first opens with: a sheet set up
# and printed (window_page.js); then the window's size and place remembered
# between runs.
#   window_page.sh PROBE
set -euo pipefail
probe=$1
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumora-window-page.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export XDG_CACHE_HOME=$tmp/cache
mkdir -p "$tmp/config" "$tmp/answers"
echo '{"printBackend": "shell"}' > "$tmp/config/config.json"
export WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
cat "$here/shell/window_page_support.js" "$here/shell/window_page.js" > "$tmp/first.js"
echo 'return [innerWidth, innerHeight, screenX, screenY].join(" ");' > "$tmp/second.js"

# Both runs share one home (with-keyring.sh makes it): the second finds what
# the first left behind. Each answer comes through a file of its own.
status=0
"$here/session/with-keyring.sh" sh -c '
  set -u
  config=$1 probe=$2 xvfb=$3 dir=$4
  mkdir -p "$XDG_CONFIG_HOME/lumora-desktop" && cp "$config" "$XDG_CONFIG_HOME/lumora-desktop/"
  geometry=$XDG_DATA_HOME/lumora-desktop/window.json
  LUMORA_PROBE_ANSWER=$dir/answers/first "$xvfb" -s 1280x1024 "$probe" "$(cat "$dir/first.js")" || true
  cp "$geometry" "$dir/answers/geometry-first" 2>/dev/null || true
  # As if the operator had enlarged and moved the window before closing it.
  echo "{\"width\":1000,\"height\":700,\"x\":30,\"y\":20,\"maximized\":false}" > "$geometry"
  LUMORA_PROBE_ANSWER=$dir/answers/second "$xvfb" -s 1280x1024 "$probe" "$(cat "$dir/second.js")" || true
  cp "$geometry" "$dir/answers/geometry-second" 2>/dev/null || true' \
  sh "$tmp/config/config.json" "$probe" "$here/support/with-xvfb.sh" "$tmp" >"$tmp/out" 2>&1 || status=$?

fail() {
  echo "window_page: $1" >&2
  echo "--- output" >&2
  cat "$tmp/out" >&2
  exit 1
}
first=$(cat "$tmp/answers/first" 2>/dev/null || true)
echo "$first"
[[ $status -eq 0 && "$first" == 'ok "pass: '* ]] || fail "the page in the window: ${first:-no answer}"
grep -q '"width":800,"height":600' "$tmp/answers/geometry-first" 2>/dev/null ||
  fail "remembered after the first run: $(cat "$tmp/answers/geometry-first" 2>&1)"
second=$(cat "$tmp/answers/second" 2>/dev/null || true)
echo "$second"
[[ "$second" == 'ok "1000 700 30 20"' ]] || fail "the remembered window opened as ${second:-nothing}"
grep -q '"width":1000,"height":700,"x":30,"y":20' "$tmp/answers/geometry-second" 2>/dev/null ||
  fail "remembered after the second run: $(cat "$tmp/answers/geometry-second" 2>&1)"
