#!/bin/sh
# Stages the device layout and builds the Debian package from it.
# Usage: build-package.sh LAYOUT CONTROL STAGE OUTPUT
#   LAYOUT: one line a piece, "file|folder <TAB> built path <TAB> device path"
# Executables are 0755, other files 0644, folders 0755; every file is owned by root.
set -eu
layout=$1 control=$2 stage=$3 output=$4
tab=$(printf '\t')

rm -rf "$stage"
mkdir -p "$stage/DEBIAN"

put() {  # put SOURCE DEST
    if [ -x "$1" ]; then mode=0755; else mode=0644; fi
    install -D -m "$mode" "$1" "$2"
}

while IFS="$tab" read -r kind from to; do
    [ -n "$kind" ] || continue
    dest="$stage$to"
    case $kind in
        file)
            [ -f "$from" ] || { echo "build-package: $from is missing (for $to)" >&2; exit 1; }
            put "$from" "$dest" ;;
        folder)
            [ -d "$from" ] || { echo "build-package: $from is missing (for $to)" >&2; exit 1; }
            (cd "$from" && find . -type f) | sort | while read -r f; do
                put "$from/${f#./}" "$dest/${f#./}"
            done ;;
        *) echo "build-package: unknown kind \"$kind\" in $layout" >&2; exit 1 ;;
    esac
done < "$layout"

find "$stage" -type d -exec chmod 0755 {} +
size=$(du -sk --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
sed "s/@INSTALLED_SIZE@/$size/" "$control" > "$stage/DEBIAN/control"
chmod 0644 "$stage/DEBIAN/control"

mkdir -p "$(dirname "$output")"
"${DPKG_DEB:-dpkg-deb}" --root-owner-group -Zxz --build "$stage" "$output" >/dev/null
echo "build-package: $output"
