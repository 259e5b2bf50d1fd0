#!/usr/bin/env bash
# Instructions per simulated second, idle with a song playing at 10,000 songs, counted by
# callgrind over the benchmark's iterations only (setup and launch excluded).
# Usage: scripts/idle-cost.sh [build-dir]   (default: build; the bench_idle target built)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
bench="$build/bench/bench_idle"
[ -x "$bench" ] || { echo "idle-cost: $bench is missing (cmake --build $build --target bench_idle)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/callgrind.out" \
  "$bench" --benchmark_format=json >"$out/bench.json" 2>"$out/valgrind.log" ||
  { cat "$out/valgrind.log" >&2; exit 1; }
iterations=$(sed -n 's/.*"iterations": \([0-9]*\).*/\1/p' "$out/bench.json" | head -1)
total=$(sed -n 's/^totals: \([0-9]*\).*/\1/p;s/^summary: \([0-9]*\).*/\1/p' "$out/callgrind.out" | head -1)
[ -n "$iterations" ] && [ -n "$total" ] || { echo "idle-cost: no count found" >&2; exit 1; }
echo "idle-cost: $((total / iterations)) instructions per simulated second ($total over $iterations s)"
if [ -n "${IDLE_COST_PROFILE:-}" ]; then
  callgrind_annotate --inclusive=yes "$out/callgrind.out" | head -60
fi
