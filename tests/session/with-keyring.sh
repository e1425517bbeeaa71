#!/bin/sh
# Runs a command against a private Secret Service: its own D-Bus session and a
# gnome-keyring-daemon whose "login" keyring, created in a temporary home, is
# unlocked with a throw-away password. Nothing of the user's keyring is used.
#   with-keyring.sh COMMAND [ARGS...]
set -eu
for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "with-keyring.sh: $tool is missing (run tools/setup.sh)" >&2; exit 1; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumora-keyring.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/run"
chmod 700 "$tmp/run"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL
exec dbus-run-session -- sh -c '
  printf %s lumora-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>"$XDG_RUNTIME_DIR/keyring.log" || {
    cat "$XDG_RUNTIME_DIR/keyring.log" >&2; exit 1; }
  exec "$@"' sh "$@"
