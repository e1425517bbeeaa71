#!/usr/bin/env bash
# The real lumora-desktop.exe under Wine, which has no WebView2 Runtime: it
# answers --version, and without the runtime (or without its loader DLL) it
# says what to install on standard error and in its log, and exits non-zero
# instead of opening an empty window. (The message box Wine cannot show
# without a display returns at once.)
#
# usage: tests/windows/desktop_checks.sh WINDOWS_BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/windows/wine_prefix.sh
source "$here/wine_prefix.sh"
version=$(sed -n 's/^project(lumora-desktop VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")

status=0
out=$(wine "$build/lumora-desktop.exe" --version 2>&1 | tr -d '\r') || status=$?
check "--version answers without a window" test "$status:$out" = "0:lumora-desktop $version"

# Without the runtime.
status=0
err=$(wine "$build/lumora-desktop.exe" 2>&1 >/dev/null) || status=$?
check "no runtime: the exit status is 1 (was $status)" test "$status" = 1
check "no runtime: standard error names the runtime and where to get it" \
  contains "$err" "The Microsoft Edge WebView2 Runtime is not installed."
check "no runtime: ... and the download page" \
  contains "$err" "https://developer.microsoft.com/microsoft-edge/webview2/"
log="$(win_folder LOCALAPPDATA)/lumora-desktop/lumora-desktop.log"
check "no runtime: the log holds the same text" \
  contains "$(cat "$log" 2>/dev/null)" "The Microsoft Edge WebView2 Runtime is not installed. lumora-desktop shows"
check "no runtime: no window was placed (no window.json)" \
  test ! -e "$(win_folder LOCALAPPDATA)/lumora-desktop/window.json"

# Without the loader DLL beside the program (a damaged install).
alone=$work/alone
mkdir -p "$alone"
cp "$build/lumora-desktop.exe" "$alone/"
status=0
err=$(cd "$alone" && wine "$alone/lumora-desktop.exe" 2>&1 >/dev/null) || status=$?
check "no loader DLL: the exit status is 1 (was $status)" test "$status" = 1
check "no loader DLL: standard error says to install again" contains "$err" "Install lumora-desktop again."

finish
