#!/bin/sh
# Runs a command against a private CUPS scheduler: its own configuration,
# spool and unix socket in a temporary folder, and one queue "lumora-test"
# whose backend writes every job's data to $LUMORA_CUPS_CAPTURE/job-ID.
# Exports CUPS_SERVER (the socket) and LUMORA_CUPS_CAPTURE to the command.
#   with-cupsd.sh COMMAND [ARGS...]
set -eu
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
if [ $# -ge 6 ]; then cat "$6"; else cat; fi > "$dir/job-$1.tmp" && mv "$dir/job-$1.tmp" "$dir/job-$1"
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
chmod 700 "$tmp/bin/backend/capture"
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

export CUPS_SERVER="$sock" LUMORA_CUPS_CAPTURE="$tmp/out"
status=0
"$@" || status=$?
exit $status
