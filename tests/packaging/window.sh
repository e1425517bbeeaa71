#!/usr/bin/env bash
# Runs inside a private X server (tests/packaging/check.sh starts it): starts
# the program, waits for its window and for the page to be drawn in it, reports
# the window's class, then closes the program as a session logout would.
# Prints wm_class=..., page=shown|missing and exit=STATUS.
#   window.sh PROGRAM WORK-FOLDER
set -uo pipefail
bin=$1
work=$2
mkdir -p "$work"
"$bin" 2>"$work/app.err" &
app=$!

# Every wait below ends when its condition holds, the program dies or a
# minute has passed.
deadline=$((SECONDS + 60))
alive() { kill -0 "$app" 2>/dev/null && ((SECONDS < deadline)); }

# GTK also makes an unmapped leader window; the one to judge is the mapped
# top-level window with the program's title.
window=""
while [ -z "$window" ] && alive; do
  for w in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "lumora-desktop": .*/\1/p'); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && window=$w
  done
  [ -n "$window" ] || sleep 0.2
done
echo "window=${window:-none}"
# WM_CLASS holds an instance name and a class; the launcher's StartupWMClass
# must match them, and both are the application id.
[ -n "$window" ] && echo "wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)", "\1"$/\1/p')"

# The page is drawn once the screen shows the logo's purple (the sign-in and
# lock screens and the main layout's header all carry the logo); the web
# view's empty or error page has none of it. The private server shows nothing
# but this program, so the whole screen is taken.
purple() {
  convert "$1" -alpha off -fuzz 4% -fill black +opaque '#5c094f' -fill white -opaque '#5c094f' \
    -format '%[fx:round(mean*w*h)]' info:
}
page=missing
while [ -n "$window" ] && alive; do
  if import -silent -window root "$work/screen.png" 2>/dev/null && (($(purple "$work/screen.png") > 2000)); then
    page=shown
    break
  fi
  sleep 0.5
done
echo "page=$page"

kill -TERM "$app" 2>/dev/null
wait "$app"
echo "exit=$?"
if [ "$page" != shown ] || [ -s "$work/app.err" ]; then
  echo "program's standard error:"
  cat "$work/app.err"
fi
