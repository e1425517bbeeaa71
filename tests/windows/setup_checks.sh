#!/usr/bin/env bash
# The setup program under Wine: a silent install puts the programs into
# Program Files, a Start menu shortcut with the icon and the uninstaller's
# registration in place, and the installed programs answer; a silent
# uninstall removes all of that and leaves the operator's settings file and
# data alone.
#
# usage: tests/windows/setup_checks.sh SETUP_EXE
set -euo pipefail
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/windows/wine_prefix.sh
source "$here/wine_prefix.sh"
version=$(sed -n 's/^project(lumora-desktop VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\lumora-desktop'

status=0
wine "$setup" /S || status=$?
wineserver -w
check "silent install exits 0 (was $status)" test "$status" = 0

program="$(win_folder ProgramW6432)/lumora-desktop"
for f in lumora-desktop.exe lumora-invoke.exe WebView2Loader.dll WebView2Loader-LICENSE.txt uninstall.exe; do
  check "installed: $f" test -f "$program/$f"
done
shortcut="$(win_folder ProgramData)/Microsoft/Windows/Start Menu/Programs/lumora-desktop.lnk"
check "Start menu shortcut" test -f "$shortcut"
# The shortcut names the program, and the program as its icon, in UTF-16.
link_text=$(iconv -f UTF-16LE -t UTF-8//IGNORE <"$shortcut" 2>/dev/null | tr -d '\0' || true)
check "the shortcut starts lumora-desktop.exe" contains "$link_text" 'lumora-desktop\lumora-desktop.exe'

registration=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
check "uninstaller registered: name" contains "$registration" "DisplayName    REG_SZ    lumora-desktop"
check "uninstaller registered: version" contains "$registration" "DisplayVersion    REG_SZ    $version"
check "uninstaller registered: publisher" contains "$registration" "Publisher    REG_SZ    Velmont"
check "uninstaller registered: icon" contains "$registration" 'lumora-desktop\lumora-desktop.exe,0'
check "uninstaller registered: silent uninstall" contains "$registration" 'uninstall.exe" /S'

out=$(wine "$program/lumora-invoke.exe" --version 2>&1 | tr -d '\r') || true
check "installed lumora-invoke.exe --version answers ($out)" test "$out" = "lumora-invoke $version"
out=$(wine "$program/lumora-desktop.exe" --version 2>&1 | tr -d '\r') || true
check "installed lumora-desktop.exe --version answers ($out)" test "$out" = "lumora-desktop $version"

# What the operator has by then: the settings file and the page's data.
settings="$(win_folder APPDATA)/lumora-desktop/config.json"
data="$(win_folder LOCALAPPDATA)/lumora-desktop/window.json"
mkdir -p "$(dirname "$settings")" "$(dirname "$data")"
echo '{"vendorBaseUrl": "https://vendor.example"}' >"$settings"
echo '{"width": 900, "height": 700}' >"$data"

status=0
wine "$program/uninstall.exe" /S || status=$?
# The uninstaller runs from a copy of itself in the temporary folder: wait for it.
wineserver -w
check "silent uninstall exits 0 (was $status)" test "$status" = 0
check "uninstalled: the program folder is gone" test ! -e "$program"
check "uninstalled: the shortcut is gone" test ! -e "$shortcut"
check "uninstalled: the registration is gone" bash -c "! wine reg query '$key' >/dev/null 2>&1"
check "uninstall kept the settings file" test "$(cat "$settings")" = '{"vendorBaseUrl": "https://vendor.example"}'
check "uninstall kept the page's data folder" test -f "$data"

finish
