#!/bin/sh
# Runs a command against a private CUPS scheduler: its own configuration,
# spool and unix socket in a temporary folder, and these queues, whose device
# writes every job's data to $LUMORA_CUPS_CAPTURE/job-ID and the job's options
# as the device received them to $LUMORA_CUPS_CAPTURE/options-ID:
#   lumora-test         raw: the file exactly as it was sent
#   lumora-pdf          a photo printer that takes PDF (tests/printing/data/
#                       photo-pdf.ppd: Letter by default, A4, 4 x 6, 5 x 7 and
#                       sizes of its own), fed by cups-filters' PDF chain
#   lumora-generic-pdf  cups-filters' generic PDF printer (Letter by default,
#                       no photo sizes), when cups-filters provides it
# Exports CUPS_SERVER (the socket) and LUMORA_CUPS_CAPTURE to the command.
#   with-cupsd.sh COMMAND [ARGS...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for tool in /usr/sbin/cupsd lpadmin lpstat; do
  command -v "$tool" >/dev/null || { echo "with-cupsd.sh: $tool is missing (run tools/setup.sh)" >&2; exit 1; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumora-cupsd.XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM
mkdir -p "$tmp/etc" "$tmp/log" "$tmp/spool" "$tmp/cache" "$tmp/state" "$tmp/out" "$tmp/bin/backend"
for d in filter daemon cgi-bin notifier monitor driver; do
  [ -e "/usr/lib/cups/$d" ] && ln -s "/usr/lib/cups/$d" "$tmp/bin/$d"
done
cat > "$tmp/bin/backend/capture" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Lumora test capture"'; exit 0; fi
dir=${DEVICE_URI#capture:}
printf '%s\n' "$5" > "$dir/options-$1"
if [ $# -ge 6 ]; then cat "$6"; else cat; fi > "$dir/job-$1.tmp" && mv "$dir/job-$1.tmp" "$dir/job-$1"
BACKEND
# Devices that fail, for the fault tests (tests/printing/cups-faults.sh adds
# queues on them):
#   fail:  the device breaks off every job (exit 1, "failed")
#   stop:  the printer reports it is out of paper and asks for the queue to
#          be stopped (exit 4), leaving the job waiting
cat > "$tmp/bin/backend/fail" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct fail "Unknown" "Lumora test device that fails"'; exit 0; fi
echo 'ERROR: The device did not answer' >&2
exit 1
BACKEND
cat > "$tmp/bin/backend/stop" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct stop "Unknown" "Lumora test device out of paper"'; exit 0; fi
echo 'STATE: +media-empty-error' >&2
echo 'ERROR: Out of paper in tray 2' >&2
exit 4
BACKEND
sock="$tmp/cups.sock"
cat > "$tmp/etc/cupsd.conf" <<CONF
Listen $sock
LogLevel warn
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
CONF
{
  echo "ServerRoot $tmp/etc"
  echo "ServerBin $tmp/bin"
  echo "RequestRoot $tmp/spool"
  echo "CacheDir $tmp/cache"
  echo "StateDir $tmp/state"
  echo "ErrorLog $tmp/log/error_log"
  echo "AccessLog $tmp/log/access_log"
  echo "PageLog $tmp/log/page_log"
  if [ "$(id -u)" = 0 ]; then
    # cupsd refuses to run jobs as root; its helpers run as lp.
    echo "User lp"; echo "Group lp"; echo "SystemGroup root"
  else
    echo "SystemGroup $(id -gn)"
  fi
} > "$tmp/etc/cups-files.conf"
chmod -R a+rwX "$tmp"
# cupsd runs a backend that only its owner can touch with that owner's rights,
# and refuses one that others may change.
chmod 700 "$tmp/bin/backend/capture" "$tmp/bin/backend/fail" "$tmp/bin/backend/stop"
chmod 755 "$tmp/bin/backend" "$tmp/bin"

/usr/sbin/cupsd -f -c "$tmp/etc/cupsd.conf" -s "$tmp/etc/cups-files.conf" >"$tmp/log/stdout" 2>&1 &
pid=$!
i=0
until lpstat -h "$sock" -r >/dev/null 2>&1; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "with-cupsd.sh: cupsd did not start" >&2
    cat "$tmp/log/stdout" "$tmp/log/error_log" >&2 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done
# Right after start-up the scheduler may still refuse changes for a moment.
i=0
until lpadmin -h "$sock" -p lumora-test -E -v "capture:$tmp/out" -m raw 2>"$tmp/log/lpadmin"; do
  i=$((i + 1))
  if [ $i -gt 50 ]; then
    echo "with-cupsd.sh: the test queue could not be added" >&2
    cat "$tmp/log/lpadmin" "$tmp/log/error_log" >&2 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done
add_queue() {
  lpadmin -h "$sock" -p "$1" -E -v "capture:$tmp/out" -P "$2" 2>"$tmp/log/lpadmin" || {
    echo "with-cupsd.sh: the queue $1 could not be added" >&2
    cat "$tmp/log/lpadmin" "$tmp/log/error_log" >&2 2>/dev/null || true
    exit 1
  }
}
add_queue lumora-pdf "$here/data/photo-pdf.ppd"
generic=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
[ -r "$generic" ] && add_queue lumora-generic-pdf "$generic"

export CUPS_SERVER="$sock" LUMORA_CUPS_CAPTURE="$tmp/out"
status=0
"$@" || status=$?
exit $status
