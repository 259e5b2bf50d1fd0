#!/bin/sh
# The package's version from git describe, over a small repository: before any tag, at a
# tag, after it, and at a later tag.
# Usage: version_test.sh VERSION_CMAKE
set -eu
script=$(realpath "$1")
repo=$(mktemp -d)
trap 'rm -rf "$repo"' EXIT
git() { command git -C "$repo" -c user.name=t -c user.email=t@melodeck.example -c commit.gpgsign=false -c tag.gpgsign=false "$@"; }
version() { cmake -DDIR="$repo" -DFALLBACK=0.1.0 -P "$script" 2>&1; }
expect() {  # expect WHAT ACTUAL EXPECTED
    [ "$2" = "$3" ] || { echo "version_test: $1: \"$2\", not \"$3\"" >&2; exit 1; }
}
command git init -q "$repo"
expect "no git history" "$(version)" 0.1.0
git commit -q --allow-empty -m one
git commit -q --allow-empty -m two
expect "no tag yet" "$(version)" "0.1.0~2.g$(git rev-parse --short=7 HEAD)"
git tag v0.1.0
expect "at the tag" "$(version)" 0.1.0
git commit -q --allow-empty -m three
expect "after the tag" "$(version)" "0.1.0+1.g$(git rev-parse --short=7 HEAD)"
git tag -a -m "0.2.0" 0.2.0
expect "at an annotated tag without v" "$(version)" 0.2.0
git tag build-7
expect "a tag that is no version" "$(version)" 0.2.0
# dpkg orders them as releases go.
dpkg --compare-versions "0.1.0~2.gabcdef0" lt 0.1.0
dpkg --compare-versions 0.1.0 lt "0.1.0+1.gabcdef0"
dpkg --compare-versions "0.1.0+1.gabcdef0" lt 0.2.0
echo "version_test: all versions as expected"
