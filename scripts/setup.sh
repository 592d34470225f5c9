#!/usr/bin/env bash
# Installs everything the build, the program and the tests need. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

pacotes=(
  build-essential cmake ninja-build pkg-config
  libfmt-dev nlohmann-json3-dev libwebkit2gtk-4.1-dev libx11-dev libxext-dev
  libcurl4-openssl-dev libssl-dev libbrotli-dev libre2-dev libicu-dev uuid-dev
  libgtest-dev libgmock-dev googletest
  xvfb xauth x11-utils dbus-x11 fonts-dejavu-core openbox xdotool imagemagick
  nodejs npm
)

faltam=()
for p in "${pacotes[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || faltam+=("$p")
done
# nodejs may come from another repository whose package already ships npm.
if [ ${#faltam[@]} -gt 0 ] && command -v npm >/dev/null; then
  faltam=("${faltam[@]/npm}")
fi
limpos=()
for p in "${faltam[@]}"; do [ -n "$p" ] && limpos+=("$p"); done
if [ ${#limpos[@]} -gt 0 ]; then
  sudo_=""
  [ "$(id -u)" -ne 0 ] && sudo_="sudo"
  $sudo_ apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -q --no-install-recommends "${limpos[@]}"
fi

if [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi
