#!/usr/bin/env bash
# The page in the real window at its first size, against a private CUPS
# scheduler whose queue is stopped with a reason: a sheet printed there must
# show the stop in words where it was printed (window_job_status.js).
#   window_job_status.sh PROBE [SCREENSHOT.png]
# With a screenshot path the window is also captured while the words show.
set -euo pipefail
probe=$1
shot=${2:-}
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumora-window-job.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export XDG_CACHE_HOME=$tmp/cache
mkdir -p "$tmp/config" "$tmp/photos"
echo '{"printBackend": "cups"}' > "$tmp/config/config.json"
export WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
# A photo the real host finds, reads and prints.
python3 - "$tmp/photos/probe.png" <<'PY'
import struct, sys, zlib
w, h = 350, 450
rows = b''.join(b'\0' + (b'\xcc\x33\x33' if y < h // 2 else b'\x33\x33\xcc') * w for y in range(h))
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) \
    + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
PY
hold=0
[[ -n "$shot" ]] && hold=3000
{
  printf 'const PHOTOS = %s; const HOLD_MS = %s;\n' "\"$tmp/photos\"" "$hold"
  cat "$here/shell/window_page_support.js" "$here/shell/window_job_status.js"
} > "$tmp/script.js"

status=0
"$here/printing/with-cupsd.sh" "$here/session/with-keyring.sh" sh -c '
  set -u
  config=$1 probe=$2 xvfb=$3 dir=$4 shot=$5
  mkdir -p "$XDG_CONFIG_HOME/lumora-desktop" && cp "$config" "$XDG_CONFIG_HOME/lumora-desktop/"
  # As an operator finds it in the morning: the queue stopped, with the reason.
  cupsdisable -r "Out of paper in tray 2" lumora-test
  "$xvfb" -s 1280x1024 sh -c '"'"'
    LUMORA_PROBE_ANSWER=$1/answer "$2" "$(cat "$1/script.js")" & app=$!
    if [ -n "$3" ]; then
      # The page holds still for a while once the words show: the last
      # picture taken before the answer came is of that.
      while kill -0 $app 2>/dev/null; do
        import -window root "$1/shot.png" 2>/dev/null && [ ! -s "$1/answer" ] && cp "$1/shot.png" "$3"
        sleep 0.5
      done
    fi
    wait $app'"'"' sh "$dir" "$probe" "$shot"' \
  sh "$tmp/config/config.json" "$probe" "$here/support/with-xvfb.sh" "$tmp" "$shot" >"$tmp/out" 2>&1 || status=$?

answer=$(cat "$tmp/answer" 2>/dev/null || true)
echo "$answer"
if [[ $status -ne 0 || "$answer" != 'ok "pass: '* ]]; then
  echo "window_job_status: probe exited $status; its output:" >&2
  cat "$tmp/out" >&2
  exit 1
fi
