#!/bin/sh
# The package's binaries are stripped, each with a build id; the debug package holds their
# debug information under that id, and gdb, pointed at it, finds the source lines that the
# stripped binary alone no longer has. The control file's Installed-Size is what its data
# takes as dpkg counts it.
# Usage: debug_test.sh PACKAGE DEBUG_PACKAGE
set -eu
package=$1 debug=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "debug_test: $*" >&2; exit 1; }
dpkg-deb -x "$package" "$work/data"
dpkg-deb -x "$debug" "$work/debug"
symbols=$work/debug/usr/lib/debug

# Each binary, an entry point of it, and the source file gdb must name for that entry.
while read -r file entry source; do
    bin=$work/data$file
    [ -f "$bin" ] || fail "$file is not in the package"
    readelf -S "$bin" | grep -q '\.debug_' && fail "$file still has debug sections"
    readelf -S "$bin" | grep -q '\.symtab' && fail "$file still has its symbol table"
    id=$(readelf -n "$bin" | sed -n 's/^ *Build ID: *//p')
    [ -n "$id" ] || fail "$file has no build id"
    rest=${id#??}
    dbg=$symbols/.build-id/${id%"$rest"}/$rest.debug
    [ -f "$dbg" ] || fail "the debug package has no file for $file (build id $id)"
    [ "$(readelf -n "$dbg" | sed -n 's/^ *Build ID: *//p')" = "$id" ] || fail "$dbg has another build id"
    dpkg-deb --field "$debug" Build-Ids | grep -qw "$id" || fail "Build-Ids does not name $id"
    line() { gdb -batch -nx -iex "set debug-file-directory $1" -ex "info line $entry" "$bin" 2>&1; }
    without=$(line "$work/none")
    case $without in *"$source"*) fail "$file alone still knows its source lines: $without" ;; esac
    with=$(line "$symbols")
    case $with in *"$source"*) ;; *) fail "gdb with the debug package does not find $entry in $source: $with" ;; esac
done <<LIST
/Library/MobileSubstrate/DynamicLibraries/Melodeck.dylib melodeck_inspect core/Inspect.cpp
/Library/PreferenceBundles/MelodeckSettings.bundle/MelodeckSettings OBJC_CLASS_\$_MelodeckSettingsController settings_bundle/MelodeckSettingsController.cpp
LIST

# Installed-Size: every file's size rounded up to a KiB, and one KiB for each other entry.
for deb in "$package" "$debug"; do
    listed=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '
        $1 ~ /^-/ { n += int(($3 + 1023) / 1024); next } { n += 1 } END { print n }')
    said=$(dpkg-deb --field "$deb" Installed-Size)
    [ "$said" = "$listed" ] || fail "$(basename "$deb") says Installed-Size $said; its data takes $listed KiB"
done
echo "debug_test: stripped, with build ids; gdb finds the lines through the debug package"
