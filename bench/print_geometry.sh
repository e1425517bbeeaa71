#!/bin/sh
# Prints photo sheets and a QR code through lumora-invoke onto the PDF queue of
# a private cupsd (tests/printing/with-cupsd.sh) and reports what the printer
# would receive: the paper, the raster's size and density, the options the
# device was given. Each page is also rendered to PNG for a person to look at.
#   bench/print_geometry.sh [BUILD-DIR] [OUT-DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
if [ "${1:-}" != "--inside" ]; then
  build=$(cd "${1:-$root/build}" && pwd)
  out=${2:-$build/print-geometry}
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  [ -x "$build/lumora-invoke" ] || cmake --build "$build" -j2 --target lumora-invoke >/dev/null
  exec "$root/tests/printing/with-cupsd.sh" "$0" --inside "$build" "$out"
fi
build=$2
out=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-geometry.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" TMPDIR="$work"
convert -size 600x800 gradient:'#d03020-#2040c0' -fill white -draw 'circle 300,300 300,420' "$work/photo.jpg"
convert -size 33x33 pattern:checkerboard -scale 300% "$work/qr.png"
# A customer's 3:2 camera photo for the passport card: a head and shoulders
# on a light background, the crown at y 600 and the chin at 3000.
convert -size 6000x4000 gradient:'#c9d8ea-#9fb6d2' \
  -fill '#2b3150' -draw 'ellipse 3000,4300 1500,1250 0,360' \
  -fill '#d9a982' -draw 'rectangle 2760,2700 3240,3300' \
  -fill '#3a2616' -draw 'ellipse 3000,1520 860,920 0,360' \
  -fill '#e8bf9a' -draw 'ellipse 3000,1880 700,1120 0,360' \
  -fill white -draw 'ellipse 2730,1760 120,62 0,360' -draw 'ellipse 3270,1760 120,62 0,360' \
  -fill '#3b2a1e' -draw 'circle 2730,1760 2730,1812' -draw 'circle 3270,1760 3270,1812' \
  -stroke '#3a2616' -strokewidth 28 -draw 'line 2600,1620 2860,1600' -draw 'line 3140,1600 3400,1620' \
  -stroke none -fill '#cf9c78' -draw 'ellipse 3000,2200 80,190 0,360' \
  -fill '#a0403c' -draw 'ellipse 3000,2560 230,70 0,360' \
  -quality 92 "$work/camera.jpg"
url() { printf 'data:%s;base64,%s' "$1" "$(base64 -w0 "$2")"; }

seen=""
next_job() {
  i=0
  while :; do
    for f in "$LUMORA_CUPS_CAPTURE"/job-*; do
      case "$f" in *.tmp|*\*) continue ;; esac
      case " $seen " in *" $f "*) continue ;; esac
      seen="$seen $f"
      job=$f
      return 0
    done
    i=$((i + 1))
    [ $i -lt 1200 ] || { echo "no job arrived" >&2; exit 1; }
    sleep 0.1
  done
}

report() {  # NAME
  next_job
  cp "$job" "$out/$1.pdf"
  pdftoppm -r 50 -png -singlefile "$out/$1.pdf" "$out/$1"
  echo "== $1"
  pdfinfo "$out/$1.pdf" | grep -E '^(Pages|Page size)'
  pdfimages -list "$out/$1.pdf" | awk 'NR > 2 { printf "raster %s x %s %s, %s x %s ppi = %.2f x %.2f in\n", $4, $5, $6, $13, $14, $4 / $13, $5 / $14 }'
  tr ' ' '\n' < "$LUMORA_CUPS_CAPTURE/options-${job##*/job-}" |
    grep -E '^(media|PageSize|orientation-requested|print-scaling|ppi|print-color-mode|ColorModel)=' | tr '\n' ' '
  echo
}

sheet() {  # NAME WIDTH LENGTH COPIES COLOUR [QUEUE]
  printf '{"dataUrl":"%s","paperWidthIn":%s,"paperLengthIn":%s,"photoWidthCm":3.5,"photoLengthCm":4.5,"copies":%s,"marginCm":1,"borderIn":0.5,"printer":"%s","colorMode":"%s"}' \
    "$(url image/jpeg "$work/photo.jpg")" "$2" "$3" "$4" "${6:-lumora-pdf}" "$5" |
    "$build/lumora-invoke" print_sheet - >/dev/null
  report "$1"
}

sheet a4-20-copies 8.27 11.69 20 Color
sheet 4x6-8-copies 4 6 8 Color
sheet 4x6-greyscale 4 6 8 Greyscale
sheet 6x4-landscape 6 4 8 Color
sheet 4.5x6.5-custom-size 4.5 6.5 4 Color
if lpstat -p lumora-generic-pdf >/dev/null 2>&1; then
  sheet 4x6-on-generic-letter-queue 4 6 8 Color lumora-generic-pdf
fi
# Passport photos on a 4 x 6 card, the 7:9 frame cut out of the camera photo
# and cut guides on: rendered at 300 dpi too, to be looked at pixel for pixel.
printf '{"dataUrl":"%s","paperWidthIn":4,"paperLengthIn":6,"photoWidthCm":3.5,"photoLengthCm":4.5,"copies":6,"marginCm":0.2,"borderIn":0.1,"printer":"lumora-pdf","colorMode":"Color","crop":{"x":1740,"y":200,"width":2520,"height":3240},"cutGuides":true}' \
  "$(url image/jpeg "$work/camera.jpg")" | "$build/lumora-invoke" print_sheet - >/dev/null
report 4x6-passport-cropped-guides
pdftoppm -r 300 -png -singlefile "$out/4x6-passport-cropped-guides.pdf" "$out/4x6-passport-cropped-guides-300dpi"
printf '{"dataUrl":"%s","printer":"lumora-pdf"}' "$(url image/png "$work/qr.png")" |
  "$build/lumora-invoke" print_qr - >/dev/null
report qr
echo
echo "PDFs and 50 dpi renderings in $out (the cropped passport card also at 300 dpi)"
