#!/usr/bin/env bash
# Installs everything setupkit needs on a fresh Debian 12 machine (run as root).
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cache="$here/.cache"

packages=(
  cmake ninja-build make dpkg-dev python3 pkg-config
  g++ gcc
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  libz-mingw-w64-dev
  googletest
  wine wine32:i386 fonts-wine
  fonts-ipafont-gothic fonts-wqy-microhei   # Wine draws the Japanese and Chinese sets with them
  xvfb xauth xdotool imagemagick
  wixl msitools mingw-w64-tools fonts-dejavu-core
  openssl osslsigncode
  libtomlplusplus-dev libcli11-dev zlib1g-dev libbz2-dev libpng-dev
)

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  missing=(i386-arch)
fi
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

have_sources() {
  grep -rqs 'deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null ||
    grep -rqsE '^Types:.*deb-src' /etc/apt/sources.list.d/ 2>/dev/null
}

if [ ${#missing[@]} -gt 0 ] || ! have_sources || [ ! -d "$cache/bzip2" ] || [ ! -d "$cache/zlib" ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "setup: missing: ${missing[*]:-bzip2 sources}; run scripts/setup.sh as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  dpkg --add-architecture i386
  if ! have_sources; then
    # Debian 12 ships deb822 sources; enable source packages next to the binaries.
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && sed -i -E 's/^Types: deb$/Types: deb deb-src/' "$f"
    done
    if [ -f /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list; then
      sed -n -E 's/^deb (.*)$/deb-src \1/p' /etc/apt/sources.list > /etc/apt/sources.list.d/setupkit-src.list
    fi
  fi
  apt-get update -q
  if [ ${#missing[@]} -gt 0 ]; then
    pk=()
    for p in "${missing[@]}"; do [ "$p" = i386-arch ] || pk+=("$p"); done
    [ ${#pk[@]} -eq 0 ] || apt-get install -y -q --no-install-recommends "${pk[@]}"
  fi
fi

# Library sources that the build compiles with the cross compiler. A mirror may
# lack the newest source upload of a package, so older versions are tried too.
fetch_source() {
  local name=$1
  [ -d "$cache/$name" ] && return 0
  rm -rf "$cache/src.tmp" && mkdir -p "$cache/src.tmp"
  local v ok=
  for v in "" $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -r -V -u); do
    if (cd "$cache/src.tmp" && apt-get source -q --only-source "$name${v:+=$v}" >/dev/null 2>&1); then
      ok=1; break
    fi
    rm -rf "$cache/src.tmp" && mkdir -p "$cache/src.tmp"
  done
  [ -n "$ok" ] || { echo "setup: cannot fetch the $name sources" >&2; exit 1; }
  local d
  d=$(find "$cache/src.tmp" -maxdepth 1 -mindepth 1 -type d -name "$name-*" | head -n 1)
  mv "$d" "$cache/$name"
  rm -rf "$cache/src.tmp"
}
fetch_source bzip2
fetch_source zlib
