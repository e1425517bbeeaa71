#!/usr/bin/env bash
# Starts the real window under a private X server with throw-away config and
# data folders and a private Secret Service, and checks that the page's call
# over the bridge is answered.
#   window_smoke.sh PROBE
set -euo pipefail
probe=$1
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumora-smoke.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export XDG_CACHE_HOME=$tmp/cache
config=$tmp/config/lumora-desktop
mkdir -p "$config"
echo '{"printBackend": "shell"}' > "$config/config.json"
export WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
# The answer comes through a file of its own: daemons started in the same
# sessions write to the shared standard output whenever they like.
export LUMORA_PROBE_ANSWER=$tmp/answer
script="return await window.__lumora_invoke('no_such_command', {}).then(() => 'resolved', e => 'rejected: ' + e);"
# with-keyring.sh makes its own home and folders (and clears DISPLAY): the
# settings file is put into its configuration folder, then the X server starts.
status=0
"$here/session/with-keyring.sh" sh -c '
  mkdir -p "$XDG_CONFIG_HOME/lumora-desktop" && cp "$1" "$XDG_CONFIG_HOME/lumora-desktop/" && shift && exec "$@"' \
  sh "$config/config.json" "$here/support/with-xvfb.sh" "$probe" "$script" >"$tmp/out" 2>&1 || status=$?
answer=$(cat "$tmp/answer" 2>/dev/null || true)
echo "$answer"
if [[ $status -ne 0 || "$answer" != 'ok "rejected: Command no_such_command not found"' ]]; then
  echo "window_smoke: probe exited $status; its output:" >&2
  cat "$tmp/out" >&2
  exit 1
fi
