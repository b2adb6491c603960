#!/usr/bin/env bash
# Installs the Debian packages the project builds, runs and tests with.
# Idempotent: apt-get runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libsdl2-dev libphysfs-dev liblua5.1-0-dev libtinyxml-dev zlib1g-dev libminizip-dev
  libpng-dev libjpeg62-turbo-dev libfreetype-dev
  libogg-dev libvorbis-dev libtheora-dev libmojoshader-dev libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev lua5.1
  libgl-dev libgl1-mesa-dri xvfb xauth unzip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
