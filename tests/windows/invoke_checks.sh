#!/usr/bin/env bash
# Page commands through lumora-invoke.exe under Wine (called by run.sh, which
# made the Wine prefix): a file as a data URL, a photo sheet composed and
# handed to a stand-in paint program (and compared with the Linux build's
# sheet), the session token in the Credential Manager across processes, the
# printer list through a stand-in PowerShell, and the vendor commands against
# the vendor simulator, trusted through the settings file's caFile.
# Ends with a ctest-style summary line.
#
# usage: invoke_checks.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -uo pipefail
build=$1
linux=$2
work=${LUMORA_WORK:?run through run.sh}
passed=0 failed=0 total=0

check() {  # name command...
  total=$((total + 1))
  local out
  if out=$("${@:2}" 2>&1); then
    passed=$((passed + 1))
    echo "  ok      $1"
  else
    failed=$((failed + 1))
    echo "  FAILED  $1"
    echo "$out" | sed 's/^/          /' | head -n 20
  fi
}

# The host must start the system's own print programs (the stand-ins that
# run.sh put in the Wine prefix's system folder), never a program of the same
# name in its own folder or in the current folder, where Windows would look
# first for a bare name. So lumora-invoke.exe runs beside such programs and
# inside a folder holding more: they are the argument-echoing child, which
# writes no log, so every check below that reads a stand-in's log fails if
# one of them ran.
bin=$work/bin planted=$work/planted
mkdir -p "$bin" "$planted" "$work/stubs"
cp "$build/lumora-invoke.exe" "$bin/"
for d in "$bin" "$planted"; do
  for p in powershell mspaint; do cp "$build/tests/platform/lumora-echo-args.exe" "$d/$p.exe"; done
done
win() { winepath -w "$1" 2>/dev/null; }
export LUMORA_STUB_DIR
LUMORA_STUB_DIR=$(win "$work/stubs")
WINEPATH_STUB=$work/stubs
invoke() {  # command, arguments as JSON on standard input
  local rc=0
  # The arguments go to the program from a file: a writer piping straight into
  # a Wine process could meet a closed pipe on a busy machine and fail the
  # check on its own.
  cat >"$work/invoke.in"
  (cd "$planted" && wine "$bin/lumora-invoke.exe" "$1" - <"$work/invoke.in" 2>"$work/invoke.err") || rc=$?
  sed -i 's/\r$//' "$work/invoke.err"  # the C runtime ends the error text's lines with CR LF
  return $rc
}
json() { python3 -c "import json,sys; v=json.load(sys.stdin); $1"; }
settings_dir=$(winepath -u "$(wine cmd /c echo %APPDATA% | tr -d '\r')")/lumora-desktop
mkdir -p "$settings_dir"
# The paint-program route, which the stand-ins log, for the sheet and the
# printer list (the default route, through the spooler, is checked on a print
# server by gdi_print_checks.sh). The vendor checks below use the default.
echo '{"printBackend":"shell"}' >"$settings_dir/config.json"

# --- A photo as a data URL ---
convert -size 400x300 gradient:red-blue -depth 8 "$work/photo file.png"
data_url_check() {
  local got want
  got=$(python3 -c 'import json,sys; print(json.dumps({"path": sys.argv[1]}))' "$(win "$work/photo file.png")" |
    invoke read_image_as_data_url) || { cat "$work/invoke.err"; return 1; }
  want="\"data:image/png;base64,$(base64 -w0 "$work/photo file.png")\""
  [ "$got" = "$want" ] || { echo "got ${got:0:80}..."; return 1; }
  got=$(echo '{"path":"C:\\no\\such\\file.png"}' | invoke read_image_as_data_url)
  grep -q "(os error 3)\|(os error 2)" "$work/invoke.err" || { cat "$work/invoke.err"; return 1; }
}
check "read_image_as_data_url: bytes, MIME type, and the system's error text" data_url_check

# --- A photo sheet, composed and handed to the paint program ---
sheet_args() {
  python3 -c '
import base64, json, sys
url = "data:image/png;base64," + base64.b64encode(open(sys.argv[1], "rb").read()).decode()
print(json.dumps({"dataUrl": url, "paperWidthIn": 4, "paperLengthIn": 6, "photoWidthCm": 3.5,
                  "photoLengthCm": 4.5, "copies": 8, "marginCm": 1, "borderIn": 0.5,
                  "printer": sys.argv[2], "colorMode": "Color"}))' "$work/photo file.png" "$1"
}
linux_sheet() {
  # The same command on the Linux build, through its shell backend with a
  # stand-in paint program that keeps the file.
  local home=$work/linux
  mkdir -p "$home/cfg/lumora-desktop" "$home/bin" "$home/tmp"
  echo '{"printBackend":"shell"}' >"$home/cfg/lumora-desktop/config.json"
  printf '#!/bin/sh\ncp "$2" "%s/sheet.png"\n' "$home" >"$home/bin/mspaint"
  chmod +x "$home/bin/mspaint"
  sheet_args "Front Desk" | XDG_CONFIG_HOME=$home/cfg TMPDIR=$home/tmp PATH="$home/bin:$PATH" \
    "$linux/lumora-invoke" print_sheet - >/dev/null
}
sheet_check() {
  : >"$WINEPATH_STUB/mspaint.args"
  local reply
  reply=$(sheet_args "Front Desk \"A\"" | invoke print_sheet) || { cat "$work/invoke.err"; return 1; }
  [ "$reply" = "null" ] || { echo "reply $reply"; return 1; }
  mapfile -t args <"$WINEPATH_STUB/mspaint.args"
  [ "${args[0]}" = "/pt" ] && [ "${args[2]}" = "Front Desk \"A\"" ] || { printf 'args: %s\n' "${args[@]}"; return 1; }
  [[ ${args[1]} =~ \\lumora-sheet-[0-9]+\.png$ ]] || { echo "file ${args[1]}"; return 1; }
  local sheet
  sheet=$(winepath -u "${args[1]}")
  [ "$(identify -format '%wx%h' "$sheet")" = "1200x1800" ] || { identify "$sheet"; return 1; }
  linux_sheet || return 1
  # The same sources on both systems: the sheets agree to within rounding.
  local differ
  differ=$(compare -metric AE -fuzz 1% "$sheet" "$work/linux/sheet.png" null: 2>&1)
  [ "$differ" = "0" ] || { echo "pixels that differ from the Linux sheet: $differ"; return 1; }
}
check "print_sheet: 1200 x 1800 sheet to the paint program, as on Linux" sheet_check

# --- The session token across processes, in the Credential Manager ---
token_check() {
  invoke clear_auth_token <<<'{}' >/dev/null || return 1
  [ "$(invoke get_auth_token <<<'{}')" = "null" ] || return 1
  invoke store_auth_token <<<'{"token":"tok \u00e9\u2019\"x","expiryMs":-5}' >/dev/null || { cat "$work/invoke.err"; return 1; }
  local got
  got=$(invoke get_auth_token <<<'{}')
  echo "$got" | json 'assert v == {"expiryMs": -5, "token": "tok \u00e9\u2019\"x"}, v' || return 1
  local long
  long=$(python3 -c 'import json; print(json.dumps({"token": "a" * 1300, "expiryMs": 1}))')
  if invoke store_auth_token <<<"$long" >/dev/null; then echo "a token over the limit was stored"; return 1; fi
  grep -q "2560 bytes" "$work/invoke.err" || { cat "$work/invoke.err"; return 1; }
  invoke clear_auth_token <<<'{}' >/dev/null && [ "$(invoke get_auth_token <<<'{}')" = "null" ]
}
check "store/get/clear_auth_token: one entry across processes, the 2560-byte limit" token_check

# --- Printers through the stand-in PowerShell ---
printers_check() {
  local got
  got=$(invoke list_printers <<<'{}') || { cat "$work/invoke.err"; return 1; }
  echo "$got" | json 'assert v == ["Office", "Label", "Caf\u00e9 \u00c9tage"], v'
}
check "list_printers: names read as UTF-8" printers_check

# --- The vendor commands against the simulator ---
sim_out=$work/sim.out
mkfifo "$work/sim.fifo"
"$linux/lumora-vendor-sim" --state-dir "$work/sim" >"$work/sim.fifo" 2>"$work/sim.err" &
sim=$!
# Its address and certificate are printed once it listens.
exec 3<"$work/sim.fifo"
while IFS= read -r -u 3 line; do
  echo "$line" >>"$sim_out"
  [[ $line == print-code=ord-20420* ]] && break
done
base=$(sed -n 's/^base-url=//p' "$sim_out")
# The certificate names both 127.0.0.1 (an IP address entry) and localhost.
# Wine 8's WinHTTP matches the host only against DNS name entries, so here
# the service is reached by name; Windows matches either.
base=${base/\/\/127.0.0.1:/\/\/localhost:}
echo "  (vendor simulator reached as $base: Wine's WinHTTP ignores IP address entries of a certificate)"
ca=$(sed -n 's/^ca-file=//p' "$sim_out")
settings() {
  python3 -c 'import json,sys; print(json.dumps({"vendorBaseUrl": sys.argv[1], "caFile": sys.argv[2]}))' \
    "$base" "$1" >"$settings_dir/config.json"
}

untrusted_check() {
  settings ""
  if invoke send_otp <<<'{"vendorId":"KS-PH-1024"}' >/dev/null; then echo "an untrusted server was accepted"; return 1; fi
  cat "$work/invoke.err"
}
check "vendor: without caFile the simulator's certificate is refused" untrusted_check

vendor_check() {
  settings "$(win "$ca")"
  local sent request token orders docs qr
  sent=$(invoke send_otp <<<'{"vendorId":"KS-PH-1024"}') || { cat "$work/invoke.err"; return 1; }
  request=$(echo "$sent" | json 'assert v["success"] is True, v; print(v["requestId"])') || return 1
  token=$(python3 -c 'import json,sys; print(json.dumps({"vendorId":"KS-PH-1024","requestId":sys.argv[1],"otp":"1234"}))' \
    "$request" | invoke verify_otp | json 'assert v["success"] is True, v; print(v["token"])') || return 1
  orders=$(invoke list_orders <<<"{\"token\":\"$token\"}") || { cat "$work/invoke.err"; return 1; }
  echo "$orders" | json 'assert [o["orderId"] for o in v] == ["ord-20418", "ord-20419", "ord-20420"], v' || return 1
  docs=$(invoke list_documents <<<"{\"token\":\"$token\",\"orderId\":\"ord-20418\",\"printCode\":\"A1010\"}") ||
    { cat "$work/invoke.err"; return 1; }
  echo "$docs" | json 'assert len(v["documents"]) > 0, v' || return 1
  invoke list_documents <<<"{\"token\":\"$token\",\"orderId\":\"ord-20418\",\"printCode\":\"Z9999\"}" >/dev/null
  grep -qx "Order not found." "$work/invoke.err" || { cat "$work/invoke.err"; return 1; }
  invoke list_orders <<<'{"token":"not-a-token"}' >/dev/null
  grep -qx "Session expired. Please log in again." "$work/invoke.err" || { cat "$work/invoke.err"; return 1; }
  qr=$(invoke fetch_qr_code <<<"{\"token\":\"$token\"}") || { cat "$work/invoke.err"; return 1; }
  [[ $qr == '"data:image/png;base64,'* ]] || { echo "qr ${qr:0:60}"; return 1; }

  # Every document of the first order printed through its route, then consumed.
  : >"$WINEPATH_STUB/mspaint.args"
  : >"$WINEPATH_STUB/powershell.args"
  local ids
  ids=$(echo "$docs" | json 'print("\n".join(d["id"] + " " + d["extension"] for d in v["documents"]))')
  while read -r id ext; do
    invoke print_document <<<"{\"token\":\"$token\",\"orderId\":\"ord-20418\",\"documentId\":\"$id\",
      \"documentType\":\"$ext\",\"printCode\":\"A1010\",\"printer\":\"Front Desk\",\"colorMode\":\"Color\",
      \"paperWidthIn\":8.27,\"paperLengthIn\":11.69}" >/dev/null || { cat "$work/invoke.err"; return 1; }
    invoke mark_consumed <<<"{\"token\":\"$token\",\"orderId\":\"ord-20418\",\"documentId\":\"$id\",\"printCode\":\"A1010\"}" \
      >/dev/null || { cat "$work/invoke.err"; return 1; }
  done <<<"$ids"
  # Under the default backend too, an order's images went to the paint
  # program, the rest to Start-Process; files named by process and document.
  grep -q 'lumora-doc-[0-9]*-.*\.\(png\|jpg\)$' "$WINEPATH_STUB/mspaint.args" ||
    { echo "paint program:"; cat "$WINEPATH_STUB/mspaint.args"; return 1; }
  grep -q "^Start-Process -FilePath '.*lumora-doc-[0-9]*-.*\.pdf' -Verb Print$" "$WINEPATH_STUB/powershell.args" ||
    { echo "powershell:"; cat "$WINEPATH_STUB/powershell.args"; return 1; }
  invoke list_orders <<<"{\"token\":\"$token\"}" | json 'assert "ord-20418" not in [o["orderId"] for o in v], v'
}
check "vendor: sign-in, orders, documents, QR code, printing and consuming over WinHTTP" vendor_check

kill "$sim" 2>/dev/null
wait "$sim" 2>/dev/null

echo
if ((failed)); then
  echo "$((passed * 100 / total))% tests passed, $failed tests failed out of $total"
  exit 1
fi
echo "100% tests passed, 0 tests failed out of $total"
