#!/usr/bin/env bash
# Starts the real window under a private X server with throw-away config and
# data folders, and checks that the page's call over the bridge is answered.
set -euo pipefail
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache
mkdir -p "$XDG_CONFIG_HOME/lumora-desktop"
echo '{"printBackend": "shell"}' > "$XDG_CONFIG_HOME/lumora-desktop/config.json"
export WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
out=$(xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$probe" \
  "return await window.__lumora_invoke('no_such_command', {}).then(() => 'resolved', e => 'rejected: ' + e);" 2>"$tmp/err") || {
  cat "$tmp/err" >&2; echo "probe failed: $out" >&2; exit 1; }
out=$(printf "%s\n" "$out" | tail -n 1)
echo "$out"
[[ "$out" == 'ok "rejected: Command no_such_command not found"' ]] || { cat "$tmp/err" >&2; exit 1; }
