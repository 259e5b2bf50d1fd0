#!/usr/bin/env bash
# Configures the sanitizer preset (AddressSanitizer with LeakSanitizer, UndefinedBehaviorSanitizer),
# builds it (the fuzz targets too, which scripts/fuzz.sh runs) and runs the whole suite under
# it, bounded in time.
# Usage: scripts/ci-asan.sh [seconds]   (default: 1800 for the whole run)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
limit=${1:-1800}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cd "$here"
start=$(date +%s)
left() { echo $((limit - ($(date +%s) - start))); }

cmake --preset asan >/dev/null
timeout "$(left)" cmake --build --preset asan -j "$jobs"
remaining=$(left)
if [ "$remaining" -le 0 ]; then
  echo "ci-asan: no time left to run the suite" >&2
  exit 1
fi
# A test that fails is run once more: wall-clock tests of the window can miss their limit on a
# loaded machine under the sanitizers; a real fault fails twice.
timeout "$remaining" ctest --preset asan -j "$jobs" --repeat until-pass:2 -LE fuzz
echo "ci-asan: $(( $(date +%s) - start )) s"
