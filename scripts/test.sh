#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: scripts/test.sh [CTEST_OPTION...]
Sets up, builds and runs the whole test suite: installs what is missing on a fresh Debian
machine (apt-get, through sudo when not root), configures and builds into build/ in
parallel, then runs ctest there (--output-on-failure, a job a core, 300 s a test).
  CTEST_OPTION...  passed on to ctest, e.g. -R Search (only the tests whose name matches)
                   or -L uikit (one folder's tests)
  -h, --help       this text (nothing is built)
EOF
    exit 0 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
"$here/scripts/setup.sh" "$build"
jobs=$(nproc 2>/dev/null || echo 2)
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 300 "$@"
