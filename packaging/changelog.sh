#!/bin/sh
# The package's changelog: the entries of SOURCE whose versions are not above VERSION and,
# when VERSION has no entry there (a build between releases), one of its own on top.
# Usage: changelog.sh SOURCE OUTPUT PACKAGE VERSION MAINTAINER DATE COMMIT
set -eu
source=$1 output=$2 package=$3 version=$4 maintainer=$5 date=$6 commit=$7
kept=$output.kept
keep=0 newest=
: > "$kept"
while IFS= read -r line; do
    case $line in
        "$package ("*)
            v=${line#*\(}
            v=${v%%\)*}
            if dpkg --compare-versions "$v" le "$version"; then
                keep=1
                [ -n "$newest" ] || newest=$v
            else
                keep=0
            fi ;;
    esac
    [ "$keep" = 0 ] || printf '%s\n' "$line" >> "$kept"
done < "$source"
{
    if [ "$newest" != "$version" ]; then
        printf '%s (%s) unstable; urgency=medium\n\n' "$package" "$version"
        printf '  * A build between releases, from commit %s.\n\n' "$commit"
        printf ' -- %s  %s\n' "$maintainer" "$date"
        [ ! -s "$kept" ] || echo
    fi
    cat "$kept"
} > "$output"
rm -f "$kept"
