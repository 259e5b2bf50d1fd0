#!/usr/bin/env bash
# Sets up, builds and runs the simulated phone with Melodeck installed: the interactive
# window where there is a display (`scripts/run.sh FOLDER`: playing that folder of music),
# the scripted tour (snapshots in a folder) where there is none.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
"$here/scripts/setup.sh" "$build"
sim="$build/device/sim/melodeck-sim"
# scripts/run.sh FOLDER: the window plays that folder of music.
music=()
if [ $# -ge 1 ] && [ -d "$1" ]; then
  music=(--music "$1")
  shift
fi
if [ -x "$sim" ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$sim" window "${music[@]}" "$@"
  fi
  exec "$sim" tour --out "${MELODECK_TOUR_OUT:-$here/tour}" "$@"
fi
# Until the simulator is built, show what the device layer does so far.
exec "$build/device/demo/device-demo"
