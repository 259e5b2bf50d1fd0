#!/usr/bin/env bash
# Installs what the project needs on a fresh Debian machine, then configures and builds.
# Usage: scripts/setup.sh [build-dir]   (default: build)
#        scripts/setup.sh --preset NAME  (a preset of CMakePresets.json, into its own folder)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
preset=""
if [ "${1:-}" = "--preset" ]; then
  preset=${2:?"setup: --preset needs a name"}
else
  build=${1:-"$here/build"}
fi

packages=(build-essential cmake pkg-config git
  libplist-dev libplist++-dev libplist-utils libutf8proc-dev
  libcairo2-dev libpango1.0-dev libsdl2-dev libtag1-dev libgif-dev librsvg2-dev librsvg2-bin
  libgdk-pixbuf-2.0-dev libjpeg-dev libarchive-dev libssl-dev nlohmann-json3-dev libcli11-dev
  googletest libgtest-dev libbenchmark-dev valgrind clang-format clang-tidy python3
  clang libclang-rt-dev zlib1g-dev
  ffmpeg fonts-dejavu-core fonts-roboto-unhinted fonts-noto-color-emoji fonts-wqy-microhei iso-codes
  xvfb xdotool libx11-dev lintian gdb
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  libgstreamer-plugins-base1.0-dev gstreamer1.0-libav gstreamer1.0-alsa gstreamer1.0-pulseaudio libglib2.0-dev
  libglib2.0-bin
  dbus-daemon dbus-bin playerctl)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ -n "$preset" ]; then
  cd "$here"
  cmake --preset "$preset" >/dev/null
  exec cmake --build --preset "$preset" -j "$jobs"
fi
# A whole build from nothing: unity batches parse each header once for up to 16 sources, which
# halves the compile time (scripts/check-tidy.sh still checks every source on its own).
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 >/dev/null
cmake --build "$build" -j "$jobs"
