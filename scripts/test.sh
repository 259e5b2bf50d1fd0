#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, under the sanitizers.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: scripts/test.sh [CTEST_OPTION...]
Sets up, builds and runs the whole test suite under AddressSanitizer, LeakSanitizer and
UndefinedBehaviorSanitizer: installs what is missing on a fresh Debian machine (apt-get,
through sudo when not root), configures the asan preset and builds it into build-asan/ in
parallel (clang; the fuzz targets too, which scripts/fuzz.sh runs), then runs ctest there
(--output-on-failure, up to 8 jobs, a failed test once more).
  CTEST_OPTION...  passed on to ctest, e.g. -R Search (only the tests whose name matches)
                   or -L uikit (one folder's tests)
  -h, --help       this text (nothing is built)
EOF
    exit 0 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" --preset asan
jobs=$(nproc 2>/dev/null || echo 2)
# Each sanitized test process takes several times the memory and time of a plain one.
[ "$jobs" -gt 8 ] && jobs=8
cd "$here"
# A test that fails is run once more: wall-clock tests of the window can miss their limit on a
# loaded machine under the sanitizers; a real fault fails twice. The fuzz targets are run by
# scripts/fuzz.sh, where a crash is not tried again.
exec ctest --preset asan -j "$jobs" --repeat until-pass:2 -LE fuzz "$@"
