#!/usr/bin/env bash
# Photo sheets and QR codes through the Windows print system, under Wine, on
# the private cupsd's queues: run.sh runs this through
# tests/printing/with-cupsd.sh, which exports CUPS_SERVER (Wine's spooler
# lists that server's queues as its printers) and LUMORA_CUPS_CAPTURE (where
# each job arrives as the device would receive it). lumora-invoke.exe draws
# the sheet into a printer device context; the photo queue's driver turns
# Wine's PostScript into a PDF, read back with poppler's tools and measured
# at 300 dpi. Ends with a ctest-style summary line.
#
# usage: gdi_print_checks.sh WINDOWS_BUILD_DIR   (LUMORA_WORK: run.sh's folder)
set -uo pipefail
build=$1
work=${LUMORA_WORK:?run through run.sh}
capture=${LUMORA_CUPS_CAPTURE:?run through tests/printing/with-cupsd.sh}
out=$work/gdi
mkdir -p "$out"
passed=0 failed=0 total=0

check() {  # name command...
  total=$((total + 1))
  local log
  if log=$("${@:2}" 2>&1); then
    passed=$((passed + 1))
    echo "  ok      $1"
    [ -n "$log" ] && echo "$log" | sed 's/^/          /'
  else
    failed=$((failed + 1))
    echo "  FAILED  $1"
    echo "$log" | sed 's/^/          /' | head -n 30
  fi
  return 0
}

invoke() {  # command, arguments as JSON on standard input
  local rc=0
  # From a file, as in invoke_checks.sh: no pipe straight into Wine.
  cat >"$out/invoke.in"
  wine "$build/lumora-invoke.exe" "$1" - <"$out/invoke.in" 2>"$out/invoke.err" || rc=$?
  sed -i 's/\r$//' "$out/invoke.err"
  return $rc
}
settings_dir=$(winepath -u "$(wine cmd /c echo %APPDATA% | tr -d '\r')")/lumora-desktop
temp=$(winepath -u "$(wine cmd /c echo %TEMP% | tr -d '\r')")
mkdir -p "$settings_dir"
echo '{}' >"$settings_dir/config.json"  # the default backend

# The job the device received after the ones already seen, as a PDF; the
# scheduler and its filters run on their own time, so wait for it. A check
# marks what is there before it prints.
seen=""
mark_seen() { seen=$(ls "$capture"); }
next_job() {
  local i f
  for ((i = 0; i < 1200; i++)); do
    for f in "$capture"/job-*; do
      [ -e "$f" ] && [[ $f != *.tmp ]] || continue
      grep -qxF "$(basename "$f")" <<<"$seen" && continue
      seen+=$'\n'$(basename "$f")
      echo "$f"
      return 0
    done
    sleep 0.1
  done
  echo "no job arrived at the device" >&2
  return 1
}
page_size() { pdfinfo "$1" | sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p'; }
render() { pdftoppm -r 300 -png -singlefile "$1" "${1%.pdf}" && echo "${1%.pdf}.png"; }
# Width, height, left and top (pixels) of the red or dark shapes inside a
# region of a rendered page.
bbox() {  # png colour geometry
  convert "$1" -crop "$3" +repage -fuzz 30% -fill black -opaque "$2" -fill white +opaque black -trim \
    -format '%w %h %X %Y' info: | tr -d '+'
}
near() {  # what got want tolerance
  python3 -c 'import sys; g, w, t = map(float, sys.argv[2:]); sys.exit(abs(g - w) > t)' "$@" ||
    { echo "$1: $2, expected $3 ± $4"; return 1; }
}
job_reply() {  # the print command's reply names the job it made
  python3 -c 'import json,sys; v=json.load(sys.stdin); assert v["printer"] == sys.argv[1] and v["jobId"] > 0, v' "$1"
}

photo=$out/photo.jpg
convert -size 600x800 xc:red "$photo"
sheet_args() {  # paper width, length, copies, colour mode, printer
  python3 -c '
import base64, json, sys
url = "data:image/jpeg;base64," + base64.b64encode(open(sys.argv[1], "rb").read()).decode()
print(json.dumps({"dataUrl": url, "paperWidthIn": float(sys.argv[2]), "paperLengthIn": float(sys.argv[3]),
                  "photoWidthCm": 3.5, "photoLengthCm": 4.5, "copies": int(sys.argv[4]), "marginCm": 1,
                  "borderIn": 0.5, "printer": sys.argv[6], "colorMode": sys.argv[5]}))' "$photo" "$@"
}

gdi_tests() {
  local log
  log=$(wine "$build/tests/platform/windows_gdi_print_tests.exe" 2>&1) || { echo "$log"; return 1; }
  ! grep -q SKIPPED <<<"$log" || { echo "$log"; return 1; }
}
check "the GDI backend's own tests against the spooler (DEVMODE, placement, papers, failures)" gdi_tests

printers_check() {
  local got
  got=$(invoke list_printers <<<'{}') || { cat "$out/invoke.err"; return 1; }
  python3 -c 'import json,sys; v=json.loads(sys.argv[1]); assert {"lumora-pdf", "lumora-test"} <= set(v), v' "$got"
}
check "list_printers: the spooler's printers (the print server's queues)" printers_check

# The photo queue again as a 600 dpi printer that cannot print the outer
# quarter inch: the device context's origin then lies 150 dots in from the
# paper's corner, and every raster pixel is two dots.
sed -e 's/^\*HWMargins: .*/*HWMargins: 18 18 18 18/' \
  -e 's|^\*ImageableArea A4/A4: .*|*ImageableArea A4/A4: "18 18 577 824"|' \
  -e 's|^\*ImageableArea 4x6/4 x 6 in: .*|*ImageableArea 4x6/4 x 6 in: "18 18 270 414"|' \
  -e 's|^\*DefaultImageableArea:|*DefaultResolution: 600dpi\n&|' \
  "$(dirname "$0")/../printing/data/photo-pdf.ppd" >"$out/photo-600dpi.ppd"
lpadmin -h "$CUPS_SERVER" -p lumora-pdf-600dpi -E -v "capture:$capture" -P "$out/photo-600dpi.ppd" \
  2>"$out/lpadmin.err" || { echo "the 600 dpi queue could not be added:"; cat "$out/lpadmin.err"; }

# A 3.5 x 4.5 cm cell is 413 x 531 pixels at 300 dpi; the 600 x 800 photo
# fills its height, 398 pixels wide, 7 pixels in from the cell's left edge.
# Half a millimetre is 5.9 pixels.
sheet_check() {  # what, queue, paper width, length, copies, page width and length (pt), last cell's x and y
  local what=$1 queue=$2 reply pdf size png box
  shift 2
  mark_seen
  reply=$(sheet_args "$1" "$2" "$3" Color "$queue" | invoke print_sheet) || { cat "$out/invoke.err"; return 1; }
  job_reply "$queue" <<<"$reply" || return 1
  set -- "$what" "$@"
  pdf=$(next_job) || return 1
  cp "$pdf" "$out/$1.pdf"
  read -r -a size <<<"$(page_size "$out/$1.pdf")"
  near "page width (pt)" "${size[0]}" "$5" 1 && near "page length (pt)" "${size[1]}" "$6" 1 || return 1
  png=$(render "$out/$1.pdf") || return 1
  read -r -a box <<<"$(bbox "$png" red 600x750+0+0)"
  echo "page ${size[0]} x ${size[1]} pt; first photo ${box[0]} x ${box[1]} px at (${box[2]}, ${box[3]}) from the paper's corner (expected 398 x 531 at (157, 150))"
  near "first photo's width" "${box[0]}" 398 6 && near "first photo's height" "${box[1]}" 531 6 &&
    near "first photo's left" "${box[2]}" 157 6 && near "first photo's top" "${box[3]}" 150 6 || return 1
  read -r -a box <<<"$(bbox "$png" red "450x600+$(($7 - 20))+$(($8 - 20))")"
  near "last photo's left" "$((box[2] + $7 - 20))" "$(($7 + 7))" 6 && near "last photo's top" "$((box[3] + $8 - 20))" "$8" 6
}
check "print_sheet: A4 sheet of 20 passport photos arrives as an A4 PDF, photos in place" \
  sheet_check a4 lumora-pdf 8.27 11.69 20 595.28 841.89 1743 2746
check "print_sheet: 4 x 6 in sheet arrives as a 4 x 6 in PDF, photos in place" \
  sheet_check 4x6 lumora-pdf 4 6 8 288 432 150 799
check "print_sheet: the A4 sheet on a 600 dpi printer with margins, photos in the same place" \
  sheet_check a4-600dpi lumora-pdf-600dpi 8.27 11.69 20 595.28 841.89 1743 2746

grey_check() {
  local pdf png pixel
  mark_seen
  sheet_args 4 6 2 Greyscale lumora-pdf | invoke print_sheet >/dev/null || { cat "$out/invoke.err"; return 1; }
  pdf=$(next_job) || return 1
  cp "$pdf" "$out/grey.pdf"
  png=$(render "$out/grey.pdf") || return 1
  pixel=$(convert "$png" -format '%[fx:int(255*p{356,415}.r)] %[fx:int(255*p{356,415}.g)] %[fx:int(255*p{356,415}.b)]' info:)
  echo "photo pixel: $pixel (red's luma is 54)"
  python3 -c 'import sys; r, g, b = map(int, sys.argv[1:]); sys.exit(not (r == g == b and r < 100))' $pixel
}
check "print_sheet: a greyscale sheet renders grey" grey_check

qr_check() {
  local url pdf png box
  # A square frame: its drawn width is the code's.
  convert -size 33x33 xc:white -fill none -stroke black -draw 'rectangle 0,0 32,32' "$out/qr.png"
  url="data:image/png;base64,$(base64 -w0 "$out/qr.png")"
  mark_seen
  invoke print_qr <<<"{\"dataUrl\":\"$url\",\"printer\":\"lumora-pdf\"}" >/dev/null || { cat "$out/invoke.err"; return 1; }
  pdf=$(next_job) || return 1
  cp "$pdf" "$out/qr.pdf"
  png=$(render "$out/qr.pdf") || return 1
  read -r -a box <<<"$(bbox "$png" black 100%x100%+0+0)"
  echo "QR code: ${box[0]} x ${box[1]} px at (${box[2]}, ${box[3]}) on the queue's default paper, $(page_size "$out/qr.pdf") pt"
  near "QR code's width" "${box[0]}" 900 3 && near "QR code's height" "${box[1]}" 900 3
}
check "print_qr: the code renders 3 in wide" qr_check

missing_check() {
  # Earlier checks' shell routes leave their files until their process ends;
  # this one must add none.
  local before
  before=$(ls "$temp" | grep '^lumora-')
  if sheet_args 4 6 2 Color "no such printer" | invoke print_sheet >/dev/null; then echo "printed"; return 1; fi
  grep -qxF 'The printer "no such printer" is not installed' "$out/invoke.err" || { cat "$out/invoke.err"; return 1; }
  [ "$(ls "$temp" | grep '^lumora-')" = "$before" ] || { echo "print file left:"; ls "$temp"; return 1; }
}
check "print_sheet: a printer that does not exist is named, no print file is left" missing_check

echo
if ((failed)); then
  echo "$((passed * 100 / total))% tests passed, $failed tests failed out of $total"
  exit 1
fi
echo "100% tests passed, 0 tests failed out of $total"
