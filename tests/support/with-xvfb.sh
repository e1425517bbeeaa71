#!/bin/sh
# Runs a command against a private X server. The server picks a free display
# itself (-displayfd), so concurrent runs never race for a display number the
# way `xvfb-run -a` does.
#   with-xvfb.sh [-s WIDTHxHEIGHT] COMMAND [ARGS...]
set -eu
size=1024x768
if [ "${1:-}" = "-s" ]; then size=$2; shift 2; fi
[ $# -gt 0 ] || { echo "usage: with-xvfb.sh [-s WIDTHxHEIGHT] COMMAND [ARGS...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "with-xvfb.sh: Xvfb is missing (run tools/setup.sh)" >&2; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumora-xvfb.XXXXXX")
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
pid=$!
# The server writes its display number once it accepts connections; reading
# the pipe waits for exactly that (and ends at once if the server dies).
display=$(head -n 1 "$tmp/display" || true)
if [ -z "$display" ]; then
  echo "with-xvfb.sh: Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2 || true
  exit 1
fi
export DISPLAY=":$display"
status=0
"$@" || status=$?
exit "$status"
