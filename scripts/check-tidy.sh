#!/usr/bin/env bash
# Fails when clang-tidy finds what .clang-tidy holds the tree to, in any source file of the
# build's compile database (scripts/test.sh makes it). A source whose preprocessed text,
# command, clang-tidy and .clang-tidy are those of a clean run is not checked again: the keys
# of clean runs are in scripts/tidy-clean.txt (committed) and in the build folder.
# Usage: scripts/check-tidy.sh [build-dir, default build-asan] [--all] [--record]
#   --all     check every source, as if none were known
#   --record  after a clean run, write every source's key into scripts/tidy-clean.txt (commit it)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
for tool in clang-tidy clang++ python3; do
  command -v "$tool" >/dev/null || { echo "check-tidy: $tool is needed (scripts/setup.sh installs it)" >&2; exit 2; }
done
exec python3 "$here/scripts/tidy.py" "$@"
