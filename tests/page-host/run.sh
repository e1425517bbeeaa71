#!/bin/sh
# The built page in Chromium against the vendor simulator, through the real
# command handlers:
#   run.sh PAGE_HOST_BINARY VENDOR_SIM_BINARY UI_DIR
# Everything runs in a throw-away home: its own configuration (pointing the
# host at the simulator and at the shell print backend), its own D-Bus session
# with an unlocked private keyring for the session token, stand-ins for
# powershell and mspaint that record what they were asked to print, and a
# small photo folder for the photo workspace.
set -eu

if [ $# -ne 3 ]; then
  echo "usage: run.sh PAGE_HOST_BINARY VENDOR_SIM_BINARY UI_DIR" >&2
  exit 2
fi
page_host=$1
vendor_sim=$2
ui_dir=$(cd "$3" && pwd)

if [ -z "${LUMORA_PAGE_HOST_INNER:-}" ]; then
  for tool in dbus-run-session gnome-keyring-daemon convert; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (run tools/setup.sh)" >&2; exit 1; }
  done
  [ -f "$ui_dir/dist/index.html" ] || { echo "run.sh: no built page in $ui_dir/dist (build with LUMORA_BUILD_UI=ON)" >&2; exit 1; }
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumora-page-host.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  trap 'exit 1' INT TERM
  mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/run" "$tmp/tmp"
  chmod 700 "$tmp/run"
  # npm keeps its cache under the real home: the throw-away home must not make
  # npx look for a fresh one.
  npm_config_cache=${npm_config_cache:-${HOME:-/tmp}/.npm}
  export npm_config_cache
  export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
    XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run" TMPDIR="$tmp/tmp" \
    LUMORA_PAGE_HOST_WORK="$tmp" LUMORA_PAGE_HOST_INNER=1
  unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL DBUS_SESSION_BUS_ADDRESS
  status=0
  dbus-run-session -- "$0" "$page_host" "$vendor_sim" "$ui_dir" || status=$?
  exit "$status"
fi

# Inside the private D-Bus session from here on.
work=$LUMORA_PAGE_HOST_WORK
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 1' INT TERM

printf %s lumora-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>"$work/keyring.log" || {
  cat "$work/keyring.log" >&2
  exit 1
}

# Waits until FILE holds a line starting with KEY= and prints its value.
read_line() {
  file=$1 key=$2 pid=$3
  for _ in $(seq 1 600); do
    value=$(sed -n "s/^$key=//p" "$file" | head -n 1)
    if [ -n "$value" ]; then
      printf '%s\n' "$value"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "run.sh: no $key= line from $file" >&2
  return 1
}

"$vendor_sim" --state-dir "$work/vendor-sim" --port 0 >"$work/vendor-sim.out" 2>"$work/vendor-sim.log" &
sim_pid=$!
pids="$pids $sim_pid"
base_url=$(read_line "$work/vendor-sim.out" base-url "$sim_pid")
ca_file=$(read_line "$work/vendor-sim.out" ca-file "$sim_pid")
vendor_id=$(read_line "$work/vendor-sim.out" vendor-id "$sim_pid")
otp=$(read_line "$work/vendor-sim.out" otp "$sim_pid")
print_codes=$(sed -n 's/^print-code=//p' "$work/vendor-sim.out" | paste -sd, -)

mkdir -p "$XDG_CONFIG_HOME/lumora-desktop"
cat >"$XDG_CONFIG_HOME/lumora-desktop/config.json" <<EOF
{"vendorBaseUrl": "$base_url", "caFile": "$ca_file", "printBackend": "shell"}
EOF

# The shell print backend's programs. Each call is recorded as one line: the
# program's name and its arguments, separated by tabs.
record="$work/print-calls.txt"
: >"$record"
mkdir -p "$work/bin"
cat >"$work/bin/powershell" <<EOF
#!/bin/sh
{ printf %s powershell; printf '\t%s' "\$@"; printf '\n'; } >>"$record"
case "\$*" in
  *Get-Printer*) printf 'Front Counter\r\nPhoto Lab Printer\r\n' ;;
esac
exit 0
EOF
cat >"$work/bin/mspaint" <<EOF
#!/bin/sh
{ printf %s mspaint; printf '\t%s' "\$@"; printf '\n'; } >>"$record"
exit 0
EOF
chmod +x "$work/bin/powershell" "$work/bin/mspaint"
PATH="$work/bin:$PATH"
export PATH

# The photo folder: two images named after one customer (a portrait JPEG, a
# landscape PNG with transparency), another customer's photo, and a text file
# with a matching name that is no image.
photos="$work/photos"
mkdir -p "$photos/album"
convert -size 600x800 gradient:red-blue "$photos/album/passport_smith.jpg"
convert -size 800x600 xc:none -fill 'rgba(0,160,0,0.6)' -draw 'circle 400,300 400,100' \
  "PNG32:$photos/album/holiday_smith.png"
convert -size 400x300 gradient:yellow-green "$photos/other_jones.jpg"
printf 'not a photo\n' >"$photos/notes_smith.txt"

# A snapshot of the page: others may rebuild ui/dist while this runs.
cp -r "$ui_dir/dist" "$work/page"
"$page_host" --root "$work/page" >"$work/page-host.out" 2>"$work/page-host.log" &
host_pid=$!
pids="$pids $host_pid"
url=$(read_line "$work/page-host.out" url "$host_pid")
token=$(read_line "$work/page-host.out" token "$host_pid")

# The online flow first: it starts from an empty keyring. The photo flow signs
# in again from a fresh browser profile afterwards.
status=0
(
  cd "$ui_dir"
  export LUMORA_PAGE_HOST_URL="$url" LUMORA_PAGE_HOST_TOKEN="$token" LUMORA_SIM_VENDOR_ID="$vendor_id" \
    LUMORA_SIM_OTP="$otp" LUMORA_SIM_PRINT_CODES="$print_codes" LUMORA_PHOTO_DIR="$photos"
  npx --no -- vitest run --config vitest.e2e.config.ts e2e/real-host.spec.ts &&
    npx --no -- vitest run --config vitest.e2e.config.ts e2e/real-host-photo.spec.ts
) || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- page host log" >&2
  cat "$work/page-host.log" >&2
  echo "--- vendor simulator log" >&2
  cat "$work/vendor-sim.log" >&2
  echo "--- print calls" >&2
  cat "$record" >&2
  exit "$status"
fi

# What reached the print programs: the PDF through the shell print verb (no
# printer), the photo through the paint program on the printer chosen in the
# dialog, the QR code through the paint program on that printer too (the QR
# dialog starts on the printer last chosen for documents), the photo sheet
# through the paint program on the printer chosen in its preview, and nothing
# else.
fail() {
  echo "run.sh: $1" >&2
  echo "--- print calls" >&2
  cat "$record" >&2
  exit 1
}
tab=$(printf '\t')
pdf="$TMPDIR/lumora-doc-$host_pid-doc-5101.pdf"
jpg="$TMPDIR/lumora-doc-$host_pid-doc-5102.jpg"
[ "$(head -c 5 "$pdf" 2>/dev/null)" = "%PDF-" ] || fail "$pdf is not the PDF the simulator served"
[ "$(head -c 3 "$jpg" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "ffd8ff" ] || fail "$jpg is not the JPEG the simulator served"
grep -qxF "powershell$tab-NoProfile$tab-Command${tab}Start-Process -FilePath '$pdf' -Verb Print" "$record" ||
  fail "the PDF was not handed to Start-Process"
grep -qxF "mspaint$tab/pt$tab$jpg${tab}Photo Lab Printer" "$record" ||
  fail "the photo was not handed to the paint program on Photo Lab Printer"
grep -qx "mspaint$tab/pt$tab$TMPDIR/lumora-qr-[^/]*\.png${tab}Photo Lab Printer" "$record" ||
  fail "the QR code was not handed to the paint program on Photo Lab Printer"
qr=$(grep "^mspaint$tab/pt$tab$TMPDIR/lumora-qr-" "$record" | cut -f3)
[ "$(head -c 4 "$qr" | od -An -tx1 | tr -d ' \n')" = "89504e47" ] || fail "$qr is not a PNG image"
sheet="$TMPDIR/lumora-sheet-$host_pid.png"
grep -qxF "mspaint$tab/pt$tab$sheet${tab}Photo Lab Printer" "$record" ||
  fail "the photo sheet was not handed to the paint program on Photo Lab Printer"
# A PNG of 4 x 6 inches, portrait, at 300 pixels per inch: the IHDR chunk's
# width 1200 (0x4b0) and height 1800 (0x708).
[ "$(head -c 16 "$sheet" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a0000000d49484452" ] ||
  fail "$sheet is not a PNG image"
[ "$(od -An -tx1 -j16 -N8 "$sheet" | tr -d ' \n')" = "000004b000000708" ] ||
  fail "$sheet is not 1200 x 1800 pixels: $(identify -format '%w x %h' "$sheet" 2>&1)"
# Greyscale: no pixel has any saturation; and the photos are on it, not a blank sheet.
saturation=$(convert "$sheet" -alpha off -colorspace HSL -channel G -separate +channel -format '%[fx:maxima]' info:)
[ "$saturation" = 0 ] || fail "$sheet is not greyscale (saturation up to $saturation)"
darkest=$(convert "$sheet" -alpha off -colorspace Gray -format '%[fx:minima]' info:)
awk -v d="$darkest" 'BEGIN { exit !(d < 0.5) }' || fail "$sheet shows no photo (darkest grey $darkest)"
# Where the two copies are: 3.5 x 4.5 cm cells (413 x 531 pixels) in one column,
# half an inch (150 pixels) from the top left edges, 1 cm (118 pixels) apart.
# The photo runs from red at the top to blue at the bottom, so each copy is
# lighter at its top than at its bottom; the border, the column to the right
# and the space below the copies stay white.
grey() { convert "$sheet" -alpha off -colorspace Gray -format "%[fx:round(255*p{$1,$2})]" info:; }
for point in 20,20 900,400 356,1460; do
  [ "$(grey "${point%,*}" "${point#*,}")" = 255 ] || fail "$sheet is not white at $point"
done
for top in 150 799; do
  upper=$(grey 356 $((top + 20)))
  lower=$(grey 356 $((top + 510)))
  if [ "$upper" -eq 255 ] || [ "$upper" -le "$lower" ]; then
    fail "$sheet has no photo from red to blue at y=$top (grey $upper above, $lower below)"
  fi
done
prints=$(grep -cv "Get-Printer" "$record" || true)
[ "$prints" -eq 4 ] || fail "$prints print calls instead of the four the page asked for"
echo "run.sh: the page printed through the real host"
