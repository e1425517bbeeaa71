#!/usr/bin/env bash
# The page in the real window is locked down: with the default settings the
# web inspector does not come up, and a script, an image and an inline script
# from outside are refused by the page's Content-Security-Policy, while the
# page's own script, style sheet, logo and bridge (a reply pushed into the
# page included) work. With "developerTools": true the inspector comes up,
# which shows the check can tell.
#   window_lockdown.sh PROBE
set -euo pipefail
probe=$1
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumora-lockdown.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export XDG_CACHE_HOME=$tmp/cache XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config
export WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
mkdir -p "$XDG_CONFIG_HOME/lumora-desktop"
# Large enough that its data URL is pushed into the page rather than fetched.
head -c 400000 /dev/urandom >"$tmp/photo.jpg"

probe_with() {
  echo "$1" >"$XDG_CONFIG_HOME/lumora-desktop/config.json"
  "$here/support/with-xvfb.sh" "$probe" "$tmp/photo.jpg" 2>"$tmp/err" | grep -E '^(ok|failed) ' || {
    echo "window_lockdown: the probe gave no answer; its output:" >&2
    cat "$tmp/err" >&2
    return 1
  }
}

fail=0
expect() {  # NAME ANSWER JQ-FILTER
  if ! jq -e "$3" <<<"${2#ok }" >/dev/null 2>&1; then
    echo "window_lockdown: $1: expected $3" >&2
    fail=1
  fi
}

locked=$(probe_with '{"printBackend": "shell"}')
echo "default settings: $locked"
[[ $locked == ok* ]] || fail=1
expect "inspector" "$locked" '.inspector == false'
expect "outside script" "$locked" '.script == "refused"'
expect "outside image" "$locked" '.image == "refused"'
expect "inline script" "$locked" '.inlineRan == false'
expect "policy reports" "$locked" \
  '.violations == ["img-src https://127.0.0.1:9/pixel.png", "script-src-elem https://127.0.0.1:9/evil.js", "script-src-elem inline"]'
expect "own logo" "$locked" '.logo == "loaded"'
expect "own style sheet" "$locked" '.styled == true'
expect "pushed reply" "$locked" ".bigReply == $((23 + (400000 + 2) / 3 * 4))"

open=$(probe_with '{"printBackend": "shell", "developerTools": true}')
echo "developerTools true: $open"
expect "inspector for support work" "$open" '.inspector == true'
exit $fail
