#!/bin/sh
# A crash in the packaged (stripped) library: the host's crash report names the library's
# frame by offset and build id, and gdb, given the debug package, turns it into a source line.
# Usage: crash_test.sh CRASH_HOST PACKAGE DEBUG_PACKAGE
set -eu
host=$1 package=$2 debug=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "crash_test: $*" >&2; exit 1; }
dpkg-deb -x "$package" "$work/data"
dpkg-deb -x "$debug" "$work/debug"
dylib=$work/data/Library/MobileSubstrate/DynamicLibraries/Melodeck.dylib

status=0
"$host" "$dylib" 2> "$work/report" || status=$?
cat "$work/report"
[ "$status" -gt 128 ] || fail "the host did not end by a signal (status $status)"
grep -q "crashed: signal 11" "$work/report" || fail "the report names no signal"
frame=$(grep -m1 ' Melodeck\.dylib+0x' "$work/report") || fail "the report names no frame of the library"
offset=$(echo "$frame" | sed 's/.*Melodeck\.dylib+\(0x[0-9a-f]*\).*/\1/')
id=$(echo "$frame" | sed 's/.*build-id \([0-9a-f]*\).*/\1/')
[ "$id" = "$(readelf -n "$dylib" | sed -n 's/^ *Build ID: *//p')" ] || fail "the frame's build id $id is not the library's"
# The return address: the call before it is the line.
line=$(gdb -batch -nx -iex "set debug-file-directory $work/debug/usr/lib/debug" \
    -ex "info line *($offset - 1)" "$dylib" 2>&1)
echo "$line"
case $line in *'Line '*' of "'*) ;; *) fail "gdb found no source line for $offset" ;; esac
echo "crash_test: the report's frame $offset resolves to a source line through the debug package"
