#!/usr/bin/env bash
# Start-up of the window, each figure beside its floor from the same run:
#   from the process's start until the first screen (sign-in) is painted with
#   its fonts, against a bare WebKitGTK window (bench/bare_window.c) that loads
#   a tiny page from a private scheme until its first frame is painted;
#   the peak resident memory of the process tree (host and web engine
#   processes, sampled every 20 ms, in rounds of their own) of both.
# Then where our time goes, from the page's own clock: the host until the
# page's navigation starts, then the page's own milestones. (The engine keeps
# no resource timings for a private scheme.)
# In a throw-away home, inside a private display, D-Bus session and keyring.
#   bench/startup.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build}
rounds=${2:-3}

if [ -z "${LUMORA_STARTUP_BENCH_INNER:-}" ]; then
  for tool in xvfb-run dbus-run-session gnome-keyring-daemon cc pkg-config python3; do
    command -v "$tool" >/dev/null || { echo "startup.sh: $tool is missing" >&2; exit 1; }
  done
  [ -x "$build/tests/shell/window_probe" ] || { echo "startup.sh: build $build/tests/shell/window_probe first" >&2; exit 1; }
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumora-startup-bench.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  # shellcheck disable=SC2046
  cc -O2 "$here/bare_window.c" -o "$tmp/bare_window" $(pkg-config --cflags --libs webkit2gtk-4.1)
  mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/run"
  chmod 700 "$tmp/run"
  export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp/run" LUMORA_STARTUP_BENCH_INNER="$tmp" WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
  exec xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- "$0" "$build" "$rounds"
fi

tmp=$LUMORA_STARTUP_BENCH_INNER
printf %s bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>"$tmp/keyring.log"

now_ms() { date +%s%3N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs a window program to its answer; prints "START_MS ANSWER". Nothing else
# runs meanwhile: on a two-core machine even a light sampler moves the figure.
run_window() {
  rm -f "$tmp/answer"
  local start
  start=$(now_ms)
  LUMORA_PROBE_ANSWER="$tmp/answer" "$@" >"$tmp/out.log" 2>&1 || {
    echo "startup.sh: $1 failed:" >&2
    cat "$tmp/out.log" >&2
    exit 1
  }
  echo "$start $(sed -n 's/^ok //p' "$tmp/answer")"
}
# The same run with the resident memory (KiB) of the process and all its
# descendants summed every 20 ms; prints the peak.
peak_memory() {
  rm -f "$tmp/answer"
  LUMORA_PROBE_ANSWER="$tmp/answer" "$@" >"$tmp/out.log" 2>&1 &
  python3 - "$!" <<'PY'
import os, sys, time
root = int(sys.argv[1])
def children():
    kids = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open("/proc/%s/stat" % d) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                kids.setdefault(ppid, []).append(int(d))
            except (OSError, ValueError, IndexError):
                pass
    return kids
def rss(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0
peak = 0
while os.path.exists("/proc/%d" % root):
    kids, todo, total = children(), [root], 0
    while todo:
        p = todo.pop()
        total += rss(p)
        todo += kids.get(p, [])
    peak = max(peak, total)
    time.sleep(0.02)
print(peak)
PY
  wait "$!" || { echo "startup.sh: $1 failed:" >&2; cat "$tmp/out.log" >&2; exit 1; }
}
field() { python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }

# The first screen painted with its fonts, and what the page's clock saw.
read -r -d '' page_script <<'JS' || true
const until = async (test) => { for (;;) { const v = test(); if (v) return v; await new Promise((r) => setTimeout(r, 4)); } };
await until(() => document.querySelector('.login-screen input, .lock-screen input, .main-tab'));
await document.fonts.ready;
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const paintedAt = Date.now();
const nav = performance.getEntriesByType('navigation')[0] || {};
return {
  paintedAt,
  timeOrigin: performance.timeOrigin,
  domInteractive: Math.round(nav.domInteractive || 0),
  loadEnd: Math.round(nav.loadEventEnd || 0),
  shownAt: Math.round(performance.now()),
  paints: performance.getEntriesByType('paint').map((e) => [e.name, Math.round(e.startTime)]),
};
JS

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
# One of each first, so both find their libraries in the file cache.
run_window "$tmp/bare_window" "$tmp/answer" >/dev/null
run_window "$build/tests/shell/window_probe" "$page_script" >/dev/null
ours=() bare=() ours_mem=() bare_mem=() host=() bare_host=()
for r in $(seq 1 "$rounds"); do
  read -r start answer < <(run_window "$tmp/bare_window" "$tmp/answer")
  bare+=($(($(field "$answer" paintedAt | cut -d. -f1) - start)))
  bare_host+=($(($(field "$answer" timeOrigin | cut -d. -f1) - start)))
  # The page's storage is fresh every round, as on a first start.
  rm -rf "$XDG_DATA_HOME/lumora-desktop" "$XDG_CACHE_HOME/lumora-desktop"
  read -r start answer < <(run_window "$build/tests/shell/window_probe" "$page_script")
  ours+=($(($(field "$answer" paintedAt | cut -d. -f1) - start)))
  origin=$(field "$answer" timeOrigin | cut -d. -f1)
  host+=($((origin - start)))
  last=$answer
done
for r in $(seq 1 "$rounds"); do
  bare_mem+=($(($(peak_memory "$tmp/bare_window" "$tmp/answer") / 1024)))
  rm -rf "$XDG_DATA_HOME/lumora-desktop" "$XDG_CACHE_HOME/lumora-desktop"
  ours_mem+=($(($(peak_memory "$build/tests/shell/window_probe" "$page_script") / 1024)))
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "each round: ours ${ours[*]} ms / bare ${bare[*]} ms; memory ours ${ours_mem[*]} MiB / bare ${bare_mem[*]} MiB"
o=$(printf '%s\n' "${ours[@]}" | median) b=$(printf '%s\n' "${bare[@]}" | median)
om=$(printf '%s\n' "${ours_mem[@]}" | median) bm=$(printf '%s\n' "${bare_mem[@]}" | median)
printf '%-46s %8s %8s %8s %s\n' "job (median of $rounds)" ours floor ratio goal
printf '%-46s %8s %8s %8s %s\n' "start until the first screen is painted (ms)" "$o" "$b" "$(awk -v a="$o" -v b="$b" 'BEGIN { printf "%.2f", a / b }')" "<= 1.1 x bare"
printf '%-46s %8s %8s %8s %s\n' "peak memory of the process tree (MiB)" "$om" "$bm" "+$((om - bm))" "<= bare + 40 MiB"
echo "where the time goes (last round, ms from the process's start):"
echo "  host and web process until the page's navigation starts: ${host[-1]} (rounds: ${host[*]}; bare window: ${bare_host[*]})"
python3 - "$last" "${host[-1]}" <<'PY'
import json, sys
a = json.loads(sys.argv[1]); base = int(sys.argv[2])
print("  page parsed (DOM interactive): %d" % (base + a["domInteractive"]))
for name, t in a["paints"]:
    print("  %-40s %5d" % (name, base + t))
print("  load event end: %d; first screen shown with fonts: %d" % (base + a["loadEnd"], base + a["shownAt"]))
PY
# The replies the first screen waits for, asked again from the page once it
# has started: the saved session from the credential store, the printers.
read -r -d '' calls_script <<'JS' || true
const time = async (command) => {
  const start = performance.now();
  try { await window.__lumora_invoke(command, {}); } catch (e) { /* the time is what counts */ }
  return Math.round(performance.now() - start);
};
const out = {};
for (const command of ['get_auth_token', 'list_printers']) {
  out[command] = [];
  for (let i = 0; i < 3; i++) out[command].push(await time(command));
}
return out;
JS
read -r _ answer < <(run_window "$build/tests/shell/window_probe" "$calls_script")
echo "  replies asked again after start (ms, three each): $answer"
