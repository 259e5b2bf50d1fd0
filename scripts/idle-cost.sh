#!/usr/bin/env bash
# Instructions per simulated second, idle with a song playing at 10,000 songs, counted by
# callgrind in every process of a simulator run: the simulator (the master of the clocks, its
# stepping), the home screen and, when open, the Settings app. Each case runs twice after the
# same setup, idle for a short and for a long wait; the difference over the extra seconds is
# the idle cost, so the setup's own waits cancel out. Cases: with and without covers, with and
# without the Settings app open on Melodeck's page.
# Usage: scripts/idle-cost.sh [build-dir]   (default: build; melodeck-sim, settings-app and
#        bench_library_peak built). IDLE_COST_PROFILE=1 adds each process's profile;
#        IDLE_COST_CASES picks cases by name (plain-0 plain-1 covers-0 covers-1: the library,
#        then 1 for the Settings app open).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
sim="$build/device/sim/melodeck-sim"
writer="$build/bench/bench_library_peak"
for f in "$sim" "$writer"; do
  [ -x "$f" ] || { echo "idle-cost: $f is missing (cmake --build $build)" >&2; exit 1; }
done
short=4 long=24
goal_home=25000 goal_sim=10000
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

mkdir -p "$out/plain" "$out/covers"
"$writer" write "$out/plain/Library.plist" 10000
"$writer" write "$out/covers/Library.plist" 10000 covers

# One run: the case's setup, then `wait SECONDS`; a callgrind file per process in DIR.
run() {  # LIBRARY SETTINGS(0|1) SECONDS DIR
  local script="$4/script"
  mkdir -p "$4"
  {
    echo "pref enable true"
    echo "library file $1"
    echo "launch"
    echo "play 5000"
    echo "wait 3"
    if [ "$2" = 1 ]; then
      echo "open com.apple.Preferences"
      echo 'tap row:"Melodeck"'
      echo "wait 1"
    fi
    echo "wait $3"
  } >"$script"
  # Counted only while time passes: the master stepping the hosts, each host running its loop.
  valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$4/cg.%p" --collect-atstart=no \
    --toggle-collect='hosts::Lockstep::advance*' --toggle-collect='hosts::Served::step*' \
    "$sim" run "$script" --device-root "$4/root" >"$4/out" 2>"$4/valgrind.log" ||
    { cat "$4/out" "$4/valgrind.log" >&2; exit 1; }
}

# The instructions of the process whose command line matches PATTERN in DIR.
count() {  # DIR PATTERN
  local f
  f=$(grep -l "^cmd: .*$2" "$1"/cg.* | head -1)
  [ -n "$f" ] || { echo 0; return; }
  sed -n 's/^totals: \([0-9]*\).*/\1/p;s/^summary: \([0-9]*\).*/\1/p' "$f" | head -1
}

status=0
for library in plain covers; do
  for settings in 0 1; do
    [[ " ${IDLE_COST_CASES:-plain-0 plain-1 covers-0 covers-1} " == *" $library-$settings "* ]] || continue
    dir="$out/$library-$settings"
    run "$out/$library/Library.plist" "$settings" "$short" "$dir/short"
    run "$out/$library/Library.plist" "$settings" "$long" "$dir/long"
    seconds=$((long - short))
    per() { echo $((($(count "$dir/long" "$1") - $(count "$dir/short" "$1")) / seconds)); }
    home=$(per "melodeck-sim serve")
    master=$(per "melodeck-sim run")
    app=$(per "settings-app")
    what="$([ "$library" = covers ] && echo "covers" || echo "no covers"), Settings app $([ "$settings" = 1 ] && echo open || echo closed)"
    line="idle-cost: $what: home screen $home, simulator $master"
    [ "$settings" = 1 ] && line="$line, Settings app $app"
    echo "$line instructions per simulated second"
    [ "$home" -le "$goal_home" ] && [ "$master" -le "$goal_sim" ] || status=1
    if [ -n "${IDLE_COST_PROFILE:-}" ]; then
      for f in "$dir"/long/cg.*; do
        # head ends the pipe early: not a failure of the run
        callgrind_annotate --inclusive=yes "$f" | head -40 || true
      done
    fi
  done
done
[ "$status" = 0 ] || echo "idle-cost: above the goal (home screen $goal_home, simulator $goal_sim)" >&2
exit "$status"
