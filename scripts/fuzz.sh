#!/usr/bin/env bash
# Builds the fuzz targets in the sanitizer build (the asan preset: clang, libFuzzer's coverage
# in every library, the address and undefined-behaviour sanitizers), then runs each for as
# long as asked, from the seeds in tests/fuzz/seeds. scripts/test.sh builds the same tree.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [build dir, default build-asan]
# A crash stops the run with the target's report; the input is left in the build dir.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-"$here/build-asan"}
command -v clang++ >/dev/null || { echo "fuzz: clang++ is needed (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }
cd "$here"
cmake --preset asan -B "$build" -DMELODECK_FUZZ_SECONDS="$seconds" >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake --build "$build" -j "$jobs" --target fuzz-targets
cd "$build"
# The targets run side by side, as many at once as there are cores (up to 8): seven targets
# take about `seconds` on eight cores and four times that on two. Each test's own timeout
# follows `seconds` (see tests/fuzz/CMakeLists.txt).
ctest -L fuzz --output-on-failure -j "$jobs"
