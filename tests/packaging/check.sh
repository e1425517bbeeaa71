#!/usr/bin/env bash
# Checks the Debian package as a shop's machine meets it, without installing
# it: the files are where the desktop looks for them, the launcher and the
# AppStream metadata validate, lintian finds no errors, and the programs
# unpacked into a throw-away root run: --version and --help with no display,
# and the window opens under a private X server showing the page that is
# compiled into the executable.
#   tests/packaging/check.sh PACKAGE.deb
set -uo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
id=com.velmont.lumora-desktop
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0
pass() { echo "ok   $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
# Prints a file indented under the check it explains.
show() { sed 's/^/     /' "$@"; }

root=$tmp/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL cannot unpack $deb"; exit 1; }
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "depends: $(dpkg-deb -f "$deb" Depends)"

# --- files and fields -------------------------------------------------------
missing=()
for f in usr/bin/lumora-desktop usr/bin/lumora-invoke \
  usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/$id.svg \
  usr/share/man/man1/lumora-desktop.1.gz usr/share/man/man1/lumora-invoke.1.gz \
  usr/share/doc/lumora-desktop/copyright usr/share/doc/lumora-desktop/changelog.gz; do
  [ -s "$root/$f" ] || missing+=("$f")
done
for size in 48 64 128 256; do
  png=usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  if [ ! -s "$root/$png" ]; then
    missing+=("$png")
  elif [ "$(identify -format '%wx%h' "$root/$png")" != "${size}x${size}" ]; then
    missing+=("$png (not ${size}x${size})")
  fi
done
if ((${#missing[@]})); then fail "files: missing ${missing[*]}"; else pass "files: programs, launcher, metadata, icons, manual pages, copyright"; fi

# The icon is drawn from packaging's SVG; it must stay the brand's logo that
# the page shows (a few per cent apart at most: the SVG is a redrawing).
icon=$root/usr/share/icons/hicolor/256x256/apps/$id.png
distance=$(compare -metric RMSE "$icon" \( "$here/../../ui/static/logo.png" -resize 256x256 \) null: 2>&1 |
  sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
if [ -n "$distance" ] && awk -v d="$distance" 'BEGIN { exit !(d < 0.06) }'; then
  pass "icon is the page's logo (RMSE $distance)"
else
  fail "icon differs from ui/static/logo.png (RMSE ${distance:-unknown})"
fi

depends=$(dpkg-deb -f "$deb" Depends)
# The libraries are read off the programs, not listed by hand, except the
# three the programs open when first needed.
lacking=()
for lib in libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4 libssl3 libcups2 libsecret-1-0 libc6; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || lacking+=("$lib")
done
if ((${#lacking[@]})); then fail "depends: lacks ${lacking[*]} ($depends)"; else pass "depends: worked out from the programs' libraries"; fi

# --- launcher, metadata, manual page ------------------------------------------
desktop=$root/usr/share/applications/$id.desktop
# Hints are suggestions (another category beside Printing); errors and warnings fail.
desktop-file-validate "$desktop" >"$tmp/dfv" 2>&1
if grep -v ': hint: ' "$tmp/dfv" | grep -q .; then fail "desktop-file-validate"; show "$tmp/dfv"; else pass "desktop-file-validate"; fi
field() { sed -n "s/^$1=//p" "$desktop"; }
if [ -x "$root/usr/bin/$(field Exec)" ] && [ "$(field Icon)" = "$id" ]; then
  pass "launcher names the unpacked program and the icon"
else
  fail "launcher: Exec=$(field Exec) Icon=$(field Icon)"
fi

# Infos are allowed (the id's hyphen is the product's own); warnings and errors fail.
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >"$tmp/as" 2>&1
as_status=$?
if ((as_status != 0)) || grep -qE '^(W|E):' "$tmp/as"; then fail "appstreamcli validate --no-net"; show "$tmp/as"; else pass "appstreamcli validate --no-net"; fi

man -l "$root/usr/share/man/man1/lumora-desktop.1.gz" 2>"$tmp/man.err" | col -b >"$tmp/man" || true
# The keys as the settings reader names them: text("vendorBaseUrl", ...), doc.find("developerTools").
keys=$(grep -oE '(text|find)\("[a-z][A-Za-z]+"' "$here/../../src/support/settings.cpp" | sed 's/.*("//; s/"$//' | sort -u)
unlisted=()
for key in $keys; do grep -qE "^[[:space:]]*$key([[:space:]]|\$)" "$tmp/man" || unlisted+=("$key"); done
if [ -s "$tmp/man.err" ] || ((${#unlisted[@]})) || [ -z "$keys" ]; then
  fail "manual page: keys not listed: ${unlisted[*]:-}"; show "$tmp/man.err"
else
  pass "manual page lists every settings key ($(echo $keys))"
fi

# --- lintian --------------------------------------------------------------------
# Errors fail. Warnings fail too unless kept below on purpose, each with its
# reason (tag names, one a line, matched as "W: lumora-desktop: TAG").
kept=(
)
lintian --no-cfg --display-level '>=warning' "$deb" >"$tmp/lintian" 2>&1
printf '%s\n' "${kept[@]+"${kept[@]}"}" | sed '/^$/d; s/^/W: lumora-desktop: /; s/$/ /' >"$tmp/kept"
unexpected=$(grep -E '^[EW]: ' "$tmp/lintian" | sed 's/$/ /' | grep -vF -f "$tmp/kept" || true)
if [ -n "$unexpected" ] || grep -qE '^(internal error|error)' "$tmp/lintian"; then
  fail "lintian: errors or warnings not kept on purpose"; show "$tmp/lintian"
else
  pass "lintian: no errors$(grep -q '^W: ' "$tmp/lintian" && echo ', warnings kept:')"
  grep '^W: ' "$tmp/lintian" | show
fi

# --- the unpacked programs ------------------------------------------------------
bin=$root/usr/bin/lumora-desktop
version=$(dpkg-deb -f "$deb" Version)
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --version 2>"$tmp/v.err"); status=$?
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --help 2>>"$tmp/v.err"); hstatus=$?
if [ "$status" = 0 ] && [ "$out" = "lumora-desktop $version" ] && [ "$hstatus" = 0 ] &&
  [[ $help == "Usage: lumora-desktop "* ]] && [ ! -s "$tmp/v.err" ]; then
  pass "--version and --help answer on standard output, no display needed"
else
  fail "--version ($status: $out) / --help ($hstatus)"; show "$tmp/v.err"
fi

# The window, from an empty folder with throw-away settings and data: the page
# can only come from inside the executable.
mkdir -p "$tmp/cwd" "$tmp/home/config/lumora-desktop"
echo '{"printBackend": "shell"}' >"$tmp/home/config/lumora-desktop/config.json"
export XDG_CONFIG_HOME=$tmp/home/config XDG_DATA_HOME=$tmp/home/data XDG_CACHE_HOME=$tmp/home/cache
export WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
# A display the X server picks itself: `xvfb-run -a` can race another test's
# server for the same number (the Windows checks run beside this one).
(cd "$tmp/cwd" && "$here/../support/with-xvfb.sh" -s 1024x768 dbus-run-session -- \
  bash "$here/window.sh" "$bin" "$tmp/window" >"$tmp/window.out" 2>&1)
wm_class=$(sed -n 's/^wm_class=//p' "$tmp/window.out")
if grep -q '^page=shown$' "$tmp/window.out" && grep -q '^exit=0$' "$tmp/window.out"; then
  pass "the unpacked program opens its window with the embedded page and closes cleanly"
else
  fail "the unpacked program's window"; show "$tmp/window.out"
fi
if [ -n "$wm_class" ] && [ "$wm_class" = "$(field StartupWMClass)" ]; then
  pass "launcher's StartupWMClass is the window's class ($wm_class)"
else
  fail "StartupWMClass=$(field StartupWMClass) but the window reports '$wm_class'"
fi

echo "Tests  $passed passed, $failed failed (package checks)"
((failed == 0))
