#!/usr/bin/env bash
# Installs the Debian packages the project builds, runs and tests with.
# Idempotent: apt-get runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libsdl2-dev libphysfs-dev liblua5.1-0-dev libtinyxml-dev zlib1g-dev libminizip-dev
  libpng-dev libjpeg62-turbo-dev libfreetype-dev
  libogg-dev libvorbis-dev libtheora-dev libmojoshader-dev libboost-dev
  libmpg123-dev  # MP3 sound in movies
  libgtest-dev libgmock-dev libbenchmark-dev lua5.1
  libgl-dev libgl1-mesa-dri xvfb xauth unzip locales
  fonts-dejavu-core  # the real font of the FreeType font tests
  fontconfig libfontconfig-dev  # device fonts that movies name resolve to installed faces
  libglu1-mesa-dev  # comparison baseline of the tessellator benchmark only
  libx11-dev  # the end-to-end tests read the game's window from the X server
  libxtst-dev  # and type on it through the server's test extension
  lld  # links the test programs in less than half the time
  clang libclang-rt-14-dev  # the libFuzzer targets (fuzz/build.sh)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# A decimal-comma locale, so the number parsing tests run where '.' is not the
# decimal point.
need_locale=0
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  need_locale=1
fi

if [ ${#missing[@]} -eq 0 ] && [ $need_locale -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  [ ${#missing[@]} -eq 0 ] || echo "install-deps: missing packages: ${missing[*]} (run as root to install them)" >&2
  [ $need_locale -eq 0 ] || echo "install-deps: missing locale de_DE.UTF-8 (run as root to generate it)" >&2
  exit 1
fi

if [ ${#missing[@]} -ne 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ $need_locale -eq 1 ]; then
  echo "install-deps: generating locale de_DE.UTF-8"
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
