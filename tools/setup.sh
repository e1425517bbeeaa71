#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Idempotent:
# apt runs only when a package is missing, npm ci only when the lock changed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

pkgs=(
  build-essential cmake pkg-config ninja-build git
  libwebkit2gtk-4.1-dev libgtk-3-dev
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  nlohmann-json3-dev libsimdjson-dev libcpp-httplib-dev
  libturbojpeg0-dev libjpeg62-turbo-dev libspng-dev libpng-dev zlib1g-dev libexif-dev
  libbrotli-dev libsecret-1-dev libcups2-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  xvfb xauth x11-utils imagemagick
  dbus dbus-bin gnome-keyring libsecret-tools
  cups-daemon cups-client cups-bsd cups-filters
  chromium fonts-roboto-unhinted
  nodejs npm
  libqrencode-dev
  poppler-utils ccache jq
  dpkg-dev fakeroot file lintian desktop-file-utils appstream librsvg2-bin
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node and npm may come from outside Debian's archive on some machines.
if command -v node >/dev/null && command -v npm >/dev/null; then
  tmp=(); for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || tmp+=("$p"); done
  missing=("${tmp[@]+"${tmp[@]}"}")
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Page dependencies: reinstall only when the lock file differs from the last install.
if [ -f "$here/ui/package-lock.json" ]; then
  stamp="$here/ui/node_modules/.lumora-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$here/ui/package-lock.json" "$stamp"; then
    (cd "$here/ui" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$here/ui/package-lock.json" "$stamp"
  fi
fi
