#!/usr/bin/env bash
# Runs the cross-built Windows programs under Wine: the native test programs
# (through ctest), the page commands through lumora-invoke.exe, and printing
# through the Windows print system onto a private cupsd's queues. A fresh
# Wine prefix in a temporary folder, no display, nothing kept afterwards.
#
# usage: tests/windows/run.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
#   The Linux build supplies the vendor simulator and a reference sheet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
jobs=${JOBS:-2}

# shellcheck source=tests/windows/wine_prefix.sh
source "$here/wine_prefix.sh"
# One server for the whole run (ended by cleanup), rather than one started
# and stopped around each of the many short programs below: a third faster.
wineserver -p
# A new Wine prefix names a temporary folder that it has not made; every
# Windows has its own.
temp=$(win_folder TEMP)
mkdir -p "$temp"
# Our stand-ins take the places of the system's PowerShell (Wine's own is a
# stub that prints nothing) and paint program, where the host looks for them.
system32=$WINEPREFIX/drive_c/windows/system32
mkdir -p "$system32/WindowsPowerShell/v1.0"
cp "$build/tests/platform/powershell.exe" "$system32/WindowsPowerShell/v1.0/powershell.exe"
cp "$build/tests/platform/mspaint.exe" "$system32/mspaint.exe"

status=0
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 300 -L windows) || status=1
LUMORA_WORK=$work bash "$here/invoke_checks.sh" "$build" "$linux" || status=1
# Sheets and QR codes through Wine's print system onto a private print
# server's PDF queues: Wine lists the queues of the server CUPS_SERVER names.
LUMORA_WORK=$work "$here/../printing/with-cupsd.sh" bash "$here/gdi_print_checks.sh" "$build" || status=1
exit $status
