#!/usr/bin/env bash
# Sets up, builds and runs the simulated phone with Melodeck installed: the interactive
# window where there is a display, the scripted tour (snapshots in a folder) where there is none.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: scripts/run.sh [OPTION...]
Sets up and builds (into build/, installing what is missing on a fresh Debian machine), then
runs the simulated phone with Melodeck installed: where there is a display ($DISPLAY or
$WAYLAND_DISPLAY) the interactive window (melodeck-sim window: the mouse is the finger, the
key map is printed at start), else (or when the window finds no display there) the scripted
tour, a picture of every step and tour.gif written into tour/ (melodeck-sim tour).
  OPTION...   passed on to melodeck-sim window or tour, e.g. --zoom 2, --seconds 60,
              --record session.txt (window) or --device-root DIR; melodeck-sim --help has them all
  -h, --help  this text (nothing is built)
Environment: MELODECK_TOUR_OUT, the tour's folder (default: tour/ in this repository).
EOF
    exit 0 ;;
esac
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
