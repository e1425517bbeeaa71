# Sourced by the Wine checks: a fresh 64-bit Wine prefix in a temporary
# folder, without a display, Mono or Gecko, removed when the script exits;
# and a small tally of checks that closes with ctest's summary line, which
# tools/test.sh counts.
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# LUMORA_WINE_TEMPLATE names a folder where the first script of a test run
# leaves its freshly made prefix; the others start from a copy of it, which
# takes a second instead of wineboot's quarter of a minute.
template=${LUMORA_WINE_TEMPLATE:-}
if [ -n "$template" ] && [ -f "$template/.complete" ]; then
  cp -a "$template/prefix" "$WINEPREFIX"
else
  wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
  wineserver -w
  if [ -n "$template" ]; then
    rm -rf "$template" && mkdir -p "$template"
    cp -a "$WINEPREFIX" "$template/prefix" && touch "$template/.complete"
  fi
fi

# The Linux path of a folder Windows names by variable (%APPDATA%, ...).
win_folder() { winepath -u "$(wine cmd /c echo "%$1%" | tr -d '\r')"; }

passed=0
failed=0
check() {  # description command...
  local what=$1; shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAIL: $what"
  fi
}
contains() { grep -qF -- "$2" <<<"$1"; }
finish() {
  local total=$((passed + failed))
  echo
  echo "$((total ? passed * 100 / total : 0))% tests passed, $failed tests failed out of $total"
  [ "$failed" = 0 ]
}
