#!/bin/sh
# Lintian on the built packages: no error, no warning, and each tag the phone's layout makes
# unavoidable overridden in the package's overrides file with its reason; no override unused.
# Usage: lintian_test.sh OVERRIDES PACKAGE...
set -eu
overrides=$1
shift
fail() { echo "lintian_test: $*" >&2; exit 1; }

# Each override has a reason: the comment line just above it.
awk '/^#/ { reason = 1; next } /^[[:space:]]*$/ { reason = 0; next }
     { if (!reason) { print "no reason given for: " $0; bad = 1 } }
     END { exit bad }' "$overrides" >&2 || fail "$overrides: every override needs its reason above it"

out=$(lintian --fail-on error,warning --display-info --tag-display-limit 0 "$@" 2>&1) ||
    { echo "$out" >&2; fail "lintian found errors or warnings"; }
echo "$out"
case $out in *unused-override* | *mismatched-override*) fail "an override matches no tag" ;; esac
echo "lintian_test: clean"
