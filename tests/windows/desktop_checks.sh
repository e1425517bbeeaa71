#!/usr/bin/env bash
# The real lumora-desktop.exe under Wine, which has no WebView2 Runtime: it
# answers --version, and without the runtime (or without its loader DLL) it
# says what to install on standard error and in its log, and exits non-zero
# instead of opening an empty window. (The message box Wine cannot show
# without a display returns at once.) Then, on a private X server, with a
# stand-in loader DLL whose fake web views play a short session
# (tests/platform/windows/stub_webview2_loader.cpp): the window opens, serves
# the page, answers the bridge, refuses a navigation, and remembers its size
# and place; a runtime that is too old is refused with its own message.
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

# With the stand-in runtime, on a private X server.
stub=$work/stub
mkdir -p "$stub"
cp "$build/lumora-desktop.exe" "$build/tests/platform/stub-webview2/WebView2Loader.dll" "$stub/"
session_log=$work/session.log
local_data="$(win_folder LOCALAPPDATA)/lumora-desktop"
run_with_stub() {  # runtime-version [display]
  rm -f "$session_log"
  local status=0 x=()
  # A watchdog, not a time limit: should the window fail, its message box
  # would wait for a click on the private display forever.
  [ "${2:-}" = display ] && x=(timeout 300 "$here/../support/with-xvfb.sh")
  LUMORA_STUB_WEBVIEW2=$1 LUMORA_STUB_WEBVIEW2_LOG="$(winepath -w "$session_log")" \
    LUMORA_STUB_WEBVIEW2_SCRIPT="$(winepath -w "$work/page-script.js")" \
    "${x[@]}" wine "$stub/lumora-desktop.exe" >"$work/stub.out" 2>&1 || status=$?
  wineserver -w
  return "$status"
}
session() { cat "$session_log" 2>/dev/null; }

status=0
run_with_stub 120.0.2210.91 display || status=$?
check "stand-in runtime: the window ran and closed with status 0 (was $status)" test "$status" = 0
check "stand-in runtime: the web view's data under %LOCALAPPDATA%" \
  contains "$(session)" 'user data C:\users\'
check "stand-in runtime: the entry document loaded" contains "$(session)" "navigate https://lumora.assets/index.html"
check "stand-in runtime: served with the Content-Security-Policy" contains "$(session)" "page 200 csp yes"
check "stand-in runtime: a navigation elsewhere was cancelled" contains "$(session)" "navigation elsewhere cancelled"
check "stand-in runtime: a call with the run's token was answered on the window's thread" \
  contains "$(session)" 'reply {"id":1,"ok":false,"error":"Command stub_ping not found"}'
check "stand-in runtime: a forged token was refused" contains "$(session)" 'reply {"id":2,"ok":false,"error":"Not allowed"}'
check "stand-in runtime: the first window is 800 x 600" \
  contains "$(cat "$local_data/window.json" 2>/dev/null)" '"width":800,"height":600'

# The bridge script the window injected, run in Node against a stand-in for
# window.chrome.webview.
status=0
node "$here/page_script_check.mjs" "$work/page-script.js" >"$work/page-script.out" 2>&1 || status=$?
check "the injected bridge script posts calls and settles on the answers (status $status)" test "$status" = 0
[ "$status" = 0 ] || cat "$work/page-script.out"

# The place and size of the last run come back.
echo '{"width":900,"height":700,"x":40,"y":30,"maximized":false}' >"$local_data/window.json"
status=0
run_with_stub 120.0.2210.91 display || status=$?
check "stand-in runtime: the window reopened where it was left (status $status)" \
  contains "$(cat "$local_data/window.json" 2>/dev/null)" '"width":900,"height":700,"x":40,"y":30,"maximized":false'

# Without a display: the message box would wait for a click there.
status=0
run_with_stub 80.0.361.111 || status=$?
check "runtime too old: the exit status is 1 (was $status)" test "$status" = 1
check "runtime too old: said so with the version found" \
  contains "$(cat "$work/stub.out")" "(version 80.0.361.111) is too old: lumora-desktop needs version 86.0.616.0 or later"
check "runtime too old: no web view was created" test -z "$(session)"

finish
