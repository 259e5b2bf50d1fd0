#!/usr/bin/env bash
# Fails when clang-tidy finds what .clang-tidy holds the tree to, in any source file of the
# build's compile database (scripts/test.sh makes it). Usage: scripts/check-tidy.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
command -v run-clang-tidy >/dev/null || { echo "check-tidy: run-clang-tidy is needed (clang-tidy)" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] || { echo "check-tidy: no compile database in $build" >&2; exit 2; }
folders="core|panel|presentation|settings|settings_bundle|platform|device|tests|bench"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! run-clang-tidy -p "$build" -quiet -j "$(nproc)" "^$here/($folders)/" >"$log" 2>&1; then
  grep -E "(error|warning): " "$log" | grep -v "warnings generated" >&2 || tail -20 "$log" >&2
  echo "check-tidy: see above" >&2
  exit 1
fi
echo "check-tidy: clean"
