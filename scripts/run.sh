#!/usr/bin/env bash
# Sets up, builds and runs the simulated phone with Melodeck installed: the interactive
# window where there is a display, the scripted tour (snapshots in a folder) where there is none.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
"$here/scripts/setup.sh" "$build"
sim="$build/device/sim/melodeck-sim"
if [ -x "$sim" ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # Exit status 2 with no window: the display named is not there (or the words were wrong).
    status=0
    "$sim" window "$@" || status=$?
    [ "$status" -eq 2 ] || exit "$status"
  fi
  exec "$sim" tour --out "${MELODECK_TOUR_OUT:-$here/tour}" "$@"
fi
# Until the simulator is built, show what the device layer does so far.
exec "$build/device/demo/device-demo"
