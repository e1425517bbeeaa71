#!/usr/bin/env bash
# The photo workspace measured in the real window, each figure beside a floor
# measured in the same run:
#   a grid page of 25 distinct 24 MP JPEGs, cold   vs  djpeg -scale 1/8 of the 25 files, one after another
#   the same grid page from a warm thumbnail cache  (goal: 0.2 s)
#   opening one photo                              vs  djpeg of that photo at full size
#   the same photo at 2048 px (a large screen)     vs  djpeg of it at full size
#     (and the host's reply alone, and djpeg -scale 1/8 of it: reading its
#     coded data, which any scale of decode does, on one core)
#   printing an A4 sheet of 20 copies from the page vs the libvips sheet with reduced-scale decoding
#   the web process's memory after ten grid pages  (goal: under 150 MB above its start)
# Everything runs in a throw-away home: its own thumbnail cache, keyring, page
# storage and a print program that does nothing.
#   bench/window.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build}
rounds=${2:-3}
anchors=${ANCHORS_DIR:-$root/../shared/anchors}
export ANCHORS_TMP=${ANCHORS_TMP:-/tmp/anchors}

if [ -z "${LUMORA_WINDOW_BENCH_INNER:-}" ]; then
  for tool in djpeg jpegtran wrjpgcom xvfb-run dbus-run-session gnome-keyring-daemon; do
    command -v "$tool" >/dev/null || { echo "window.sh: $tool is missing (libjpeg-turbo-progs, xvfb, gnome-keyring)" >&2; exit 1; }
  done
  pkg-config --exists vips-cpp || { echo "window.sh: libvips-dev is missing" >&2; exit 1; }
  for bin in tests/shell/window_probe lumora-invoke; do
    [ -x "$build/$bin" ] || { echo "window.sh: build $build/$bin first" >&2; exit 1; }
  done
  sh "$anchors/make_inputs.sh" >/dev/null
  mkdir -p "$ANCHORS_TMP/bin"
  if [ ! -x "$ANCHORS_TMP/bin/sheet_vips" ] || [ "$anchors/sheet_vips.cpp" -nt "$ANCHORS_TMP/bin/sheet_vips" ]; then
    # shellcheck disable=SC2046
    g++ -O2 "$anchors/sheet_vips.cpp" -o "$ANCHORS_TMP/bin/sheet_vips" $(pkg-config --cflags --libs vips-cpp)
  fi

  # 25 distinct photos of 24 MP: the anchor photo turned and mirrored losslessly
  # (every 4:2:0 block stays whole), each with its own comment. Then ten grid
  # pages' worth of further names for the memory figure, as hard links (search
  # skips symbolic links; each name is its own photo to the cache).
  photos=$ANCHORS_TMP/window-photos
  if [ ! -f "$photos/.complete" ]; then
    rm -rf "$photos"
    mkdir -p "$photos/more"
    ops=("" "-flip horizontal" "-flip vertical" "-rotate 180" "-transpose" "-transverse" "-rotate 90" "-rotate 270")
    for i in $(seq 0 24); do
      name=$(printf 'cold_%02d.jpg' "$i")
      # shellcheck disable=SC2086
      jpegtran -copy all -perfect ${ops[$((i % 8))]} "$ANCHORS_TMP/photo24.jpg" >"$photos/tmp.jpg"
      wrjpgcom -replace -comment "window benchmark photo $i" "$photos/tmp.jpg" >"$photos/$name"
    done
    rm "$photos/tmp.jpg"
    for i in $(seq 0 249); do
      ln "$photos/$(printf 'cold_%02d.jpg' $((i % 25)))" "$photos/more/$(printf 'mem%d_%03d.jpg' $((i / 100)) "$i")"
    done
    touch "$photos/.complete"
  fi

  tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumora-window-bench.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/home" "$tmp/config/lumora-desktop" "$tmp/data" "$tmp/cache" "$tmp/run" "$tmp/bin"
  chmod 700 "$tmp/run"
  # The shell print backend with stand-ins: one printer, and a paint program
  # that returns at once, so the figure is the host's own work.
  printf '{"printBackend": "shell"}\n' >"$tmp/config/lumora-desktop/config.json"
  printf '#!/bin/sh\ncase "$*" in *Get-Printer*) printf "Bench Printer\\r\\n" ;; esac\nexit 0\n' >"$tmp/bin/powershell"
  printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/mspaint"
  chmod +x "$tmp/bin/powershell" "$tmp/bin/mspaint"
  export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp/run" PATH="$tmp/bin:$PATH" LUMORA_WINDOW_BENCH_INNER="$tmp" LUMORA_WINDOW_PHOTOS="$photos" \
    WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
  exec xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- "$0" "$build" "$rounds"
fi

# Inside the private display and D-Bus session from here on.
tmp=$LUMORA_WINDOW_BENCH_INNER
photos=$LUMORA_WINDOW_PHOTOS
probe=$build/tests/shell/window_probe
printf %s bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>"$tmp/keyring.log"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now_ms() { date +%s%3N; }
# Wall milliseconds of one run of a command.
time_ms() {
  local t0; t0=$(now_ms)
  "$@" >/dev/null
  echo $(($(now_ms) - t0))
}
djpeg_grid() { for f in "$photos"/cold_*.jpg; do djpeg -scale 1/8 "$f" >/dev/null; done; }
djpeg_one() { djpeg "$photos/cold_00.jpg" >/dev/null; }
djpeg_one_eighth() { djpeg -scale 1/8 "$photos/cold_00.jpg" >/dev/null; }
vips_sheet() { "$ANCHORS_TMP/bin/sheet_vips" "$photos/cold_00.jpg" "$tmp/vips-sheet.png" colour default thumb; }

# Runs the probe with a script made of the helpers and one step; prints the
# JSON it answered. RSS of the web process is sampled meanwhile when asked.
run_page() {
  local step=$1 sample=${2:-}
  local script
  script="const PHOTOS = '$photos';"$'\n'"$(cat "$here/window_page.js")"$'\n'"return await $step;"
  rm -f "$tmp/answer"
  LUMORA_PROBE_ANSWER="$tmp/answer" "$probe" "$script" >"$tmp/probe.out" 2>"$tmp/probe.log" &
  local pid=$!
  if [ -n "$sample" ]; then
    : >"$sample"
    while kill -0 "$pid" 2>/dev/null; do
      for web in $(pgrep -P "$pid" -f WebKitWebProcess || true); do
        rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$web/status" 2>/dev/null || true)
        [ -n "$rss" ] && echo "$(now_ms) $rss" >>"$sample"
      done
      sleep 0.1
    done
  fi
  if ! wait "$pid"; then
    echo "window.sh: the page step $step failed:" >&2
    cat "$tmp/probe.out" "$tmp/probe.log" >&2
    exit 1
  fi
  sed -n 's/^ok //p' "$tmp/answer"
}
field() { python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
# A floor run first brings the photos into the system's file cache, where the
# window will find them too.
djpeg_grid
run_page "prepare()" >/dev/null
cold=() warm=() open=() big=() big_reply=() print=() fgrid=() fopen=() fentropy=() fsheet=()
for r in $(seq 1 "$rounds"); do
  # Each round's floors right before its window round: the machine is shared,
  # and its load drifts within a run.
  fgrid+=("$(time_ms djpeg_grid)")
  fopen+=("$(time_ms djpeg_one)")
  fentropy+=("$(time_ms djpeg_one_eighth)")
  fsheet+=("$(time_ms vips_sheet)")
  rm -rf "$XDG_CACHE_HOME/thumbnails"
  out=$(run_page "coldRound()")
  cold+=("$(field "$out" gridMs)")
  open+=("$(field "$out" openMs)")
  big+=("$(field "$out" open2048Ms)")
  big_reply+=("$(field "$out" open2048ReplyMs)")
  print+=("$(field "$out" printMs)")
  [ "$r" = 1 ] && echo "window: open shows ${out}" | sed 's/.*"openWidth":\([0-9]*\).*/window: the image view drew a \1-pixel-wide version/'
  out=$(run_page "warmRound()")
  warm+=("$(field "$out" gridMs)")
done
whole() { awk '{ printf "%.0f\n", $1 }'; }
grid_ms=$(printf '%s\n' "${cold[@]}" | median | whole)
warm_ms=$(printf '%s\n' "${warm[@]}" | median | whole)
open_ms=$(printf '%s\n' "${open[@]}" | median | whole)
big_ms=$(printf '%s\n' "${big[@]}" | median | whole)
big_reply_ms=$(printf '%s\n' "${big_reply[@]}" | median | whole)
print_ms=$(printf '%s\n' "${print[@]}" | median | whole)
floor_grid=$(printf '%s\n' "${fgrid[@]}" | median)
floor_open=$(printf '%s\n' "${fopen[@]}" | median)
floor_entropy=$(printf '%s\n' "${fentropy[@]}" | median)
floor_sheet=$(printf '%s\n' "${fsheet[@]}" | median)

# Memory: ten grid pages (three searches of 100, 100 and 50 photos), their
# thumbnails made beforehand so that the run stays within the probe's minute.
for f in "$photos"/more/*.jpg; do
  "$build/lumora-invoke" read_image_thumbnail "{\"path\": \"$f\", \"maxSide\": 256}" >/dev/null
done
out=$(run_page "memoryRound()" "$tmp/rss.txt")
rss_at() { awk -v t="$1" '$1 >= t { print $2; exit }' "$tmp/rss.txt"; }
rss_start=$(rss_at "$(field "$out" startMark)")
rss_end=$(rss_at "$(field "$out" endMark)")
rss_peak=$(awk 'm < $2 { m = $2 } END { print m }' "$tmp/rss.txt")

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "each round (ms): cold ${cold[*]} / floor ${fgrid[*]}; warm ${warm[*]}; open ${open[*]}, at 2048 px ${big[*]} (the host's reply ${big_reply[*]}) / floor ${fopen[*]}; sheet ${print[*]} / floor ${fsheet[*]}"
printf '%-44s %8s %8s %8s %s\n' "job (median of $rounds, ms)" ours floor ratio goal
printf '%-44s %8s %8s %8s %s\n' "grid page, 25 x 24 MP, cold" "$grid_ms" "$floor_grid" "$(ratio "$grid_ms" "$floor_grid")" "<= 1.0 x djpeg -scale 1/8"
printf '%-44s %8s %8s %8s %s\n' "grid page, warm" "$warm_ms" "-" "-" "<= 200 ms"
printf '%-44s %8s %8s %8s %s\n' "opening one photo" "$open_ms" "$floor_open" "$(ratio "$open_ms" "$floor_open")" "<= 1.0 x djpeg"
printf '%-44s %8s %8s %8s %s\n' "opening cold_00.jpg at 2048 px" "$big_ms" "$floor_open" "$(ratio "$big_ms" "$floor_open")" "<= 1.0 x djpeg"
printf '%-44s %8s %8s %8s %s\n' "  of which the host's reply" "$big_reply_ms" "$floor_open" "$(ratio "$big_reply_ms" "$floor_open")" \
  "(the rest: the engine's decoding and painting)"
printf '%-44s %8s %8s %8s %s\n' "  djpeg -scale 1/8 of cold_00.jpg" "$floor_entropy" "$floor_open" \
  "$(ratio "$floor_entropy" "$floor_open")" "(reading its coded data alone, at any scale)"
printf '%-44s %8s %8s %8s %s\n' "A4 sheet of 20 copies from the page" "$print_ms" "$floor_sheet" "$(ratio "$print_ms" "$floor_sheet")" "<= 0.3 x libvips (reduced decode)"
printf '%-44s %8s %8s %8s %s\n' "web process RSS after ten grid pages (MB)" "$(((rss_end - rss_start) / 1024))" "-" "-" \
  "< 150 MB above start ($((rss_start / 1024)) MB; peak $((rss_peak / 1024)) MB)"
