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
  poppler-utils ccache jq python3
  dpkg-dev fakeroot file lintian desktop-file-utils appstream librsvg2-bin
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 nsis
)
sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
# The Windows build cross-compiles some libraries from Debian's source
# packages (tools/windows-deps.sh), which needs source entries for apt.
src_list=/etc/apt/sources.list.d/lumora-deb-src.sources
need_update=""
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
    $sudo tee "$src_list" >/dev/null
  need_update=1
fi

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node and npm may come from outside Debian's archive on some machines.
if command -v node >/dev/null && command -v npm >/dev/null; then
  tmp=(); for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || tmp+=("$p"); done
  missing=("${tmp[@]+"${tmp[@]}"}")
fi
if ((${#missing[@]})) || [ -n "$need_update" ]; then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  if ((${#missing[@]})); then
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi

# Page dependencies: reinstall only when the lock file differs from the last install.
if [ -f "$here/ui/package-lock.json" ]; then
  stamp="$here/ui/node_modules/.lumora-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$here/ui/package-lock.json" "$stamp"; then
    (cd "$here/ui" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$here/ui/package-lock.json" "$stamp"
  fi
fi
