#!/bin/sh
# Stages the device layout and builds the Debian package from it, with its ELF objects
# stripped and their debug information in a debug package of its own, found by build id as
# Debian's -dbgsym packages are (/usr/lib/debug/.build-id/xx/yyyy.debug).
# Usage: build-package.sh LAYOUT CONTROL STAGE FRAMEWORKS OUTPUT DEBUG_OUTPUT LINK
#   LAYOUT: one line a piece, "file|gzip|folder|script <TAB> built path <TAB> device path"
#     (gzip: the file compressed as Debian's documentation is; script: a maintainer script,
#     its name in the control archive in place of the device path)
#   CONTROL: the control file, its @INSTALLED_SIZE@ and @DEPENDS@ filled in here
#   FRAMEWORKS: the device's frameworks, which the objects link but no package provides
#   LINK: made a link to OUTPUT, a name that stays across versions; older versions' packages
#     beside OUTPUT go
# Executables and maintainer scripts are 0755, other files 0644, folders 0755; every file is
# owned by root.
set -eu
layout=$1 control=$2 stage=$3 frameworks=$4 output=$5 debug_output=$6 link=$7
tab=$(printf '\t')
nl='
'
data=$stage/data debug=$stage/debug
fail() { echo "build-package: $*" >&2; exit 1; }

rm -rf "$stage"
mkdir -p "$data/DEBIAN" "$debug/DEBIAN"

put() {  # put SOURCE DEST
    if [ -x "$1" ]; then mode=0755; else mode=0644; fi
    install -D -m "$mode" "$1" "$2"
}

while IFS="$tab" read -r kind from to; do
    [ -n "$kind" ] || continue
    dest="$data$to"
    case $kind in
        file | gzip | script) [ -f "$from" ] || fail "$from is missing (for $to)" ;;
        folder) [ -d "$from" ] || fail "$from is missing (for $to)" ;;
    esac
    case $kind in
        file) put "$from" "$dest" ;;
        script) install -m 0755 "$from" "$data/DEBIAN/$to" ;;
        gzip)
            mkdir -p "$(dirname "$dest")"
            gzip -9nc "$from" > "$dest"
            chmod 0644 "$dest" ;;
        folder)
            (cd "$from" && find . -type f) | sort | while read -r f; do
                put "$from/${f#./}" "$dest/${f#./}"
            done ;;
        *) fail "unknown kind \"$kind\" in $layout" ;;
    esac
done < "$layout"

# Each ELF object: its debug information into the debug package under its build id, then the
# object stripped as dh_strip strips a shared object, linked to its debug file.
elves=$(cd "$data" && find . -type f ! -path './DEBIAN/*' | sort | while read -r f; do
    if [ "$(od -An -N4 -c "$f" | tr -d ' ')" = '177ELF' ]; then echo "${f#./}"; fi
done)
[ -n "$elves" ] || fail "no ELF object in the layout"
ids=
IFS=$nl
for f in $elves; do
    id=$(readelf -n "$data/$f" | sed -n 's/^ *Build ID: *//p')
    [ -n "$id" ] || fail "$f has no build id"
    rest=${id#??}
    file=$debug/usr/lib/debug/.build-id/${id%"$rest"}/$rest.debug
    mkdir -p "$(dirname "$file")"
    objcopy --only-keep-debug --compress-debug-sections "$data/$f" "$file"
    chmod 0644 "$file"
    objcopy --strip-unneeded --remove-section=.comment --remove-section=.note \
        --add-gnu-debuglink="$file" "$data/$f"
    ids="${ids:+$ids }$id"
done
unset IFS

# The system libraries the objects link, as dpkg-shlibdeps names their packages; the
# device's frameworks are the device's own and need no package.
shlibs=$stage/shlibs
mkdir -p "$shlibs/debian"
printf 'Source: melodeck\n\nPackage: melodeck\nArchitecture: any\n' > "$shlibs/debian/control"
depends=$(cd "$shlibs" && IFS=$nl && dpkg-shlibdeps -O --ignore-missing-info -l"$frameworks" \
    $(for f in $elves; do echo "-e$data/$f"; done) 2> "$stage/shlibdeps.log") ||
    { cat "$stage/shlibdeps.log" >&2; fail "dpkg-shlibdeps failed"; }
depends=${depends#shlibs:Depends=}

# What dpkg counts as installed size: each file rounded up to a KiB, one for anything else.
installed_size() {
    (cd "$1" && find . ! -path './DEBIAN' ! -path './DEBIAN/*' -printf '%y %s\n') |
        awk '{ n += ($1 == "f") ? int(($2 + 1023) / 1024) : 1 } END { print n + 0 }'
}
md5sums() {
    (cd "$1" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 -r md5sum) \
        > "$1/DEBIAN/md5sums"
    chmod 0644 "$1/DEBIAN/md5sums"
}
md5sums "$data"
md5sums "$debug"
find "$data" "$debug" -type d -exec chmod 0755 {} +
sed -e "s/@INSTALLED_SIZE@/$(installed_size "$data")/" -e "s/@DEPENDS@/$depends/" \
    "$control" > "$data/DEBIAN/control"

# The debug package: the main package's fields that apply, then its own; its documentation
# is the main package's (a link, as debhelper makes it).
field() { sed -n "s/^$1: //p" "$data/DEBIAN/control"; }
package=$(field Package) version=$(field Version)
mkdir -p "$debug/usr/share/doc"
ln -s "$package" "$debug/usr/share/doc/$package-dbgsym"
cat > "$debug/DEBIAN/control" <<CONTROL
Package: $package-dbgsym
Version: $version
Architecture: $(field Architecture)
Maintainer: $(field Maintainer)
Installed-Size: $(installed_size "$debug")
Depends: $package (= $version)
Section: debug
Priority: optional
Description: debug symbols for $package
Auto-Built-Package: debug-symbols
Build-Ids: $ids
CONTROL
chmod 0644 "$data/DEBIAN/control" "$debug/DEBIAN/control"

mkdir -p "$(dirname "$output")" "$(dirname "$debug_output")"
for old in "$(dirname "$output")/${package}_"*.deb "$(dirname "$debug_output")/${package}-dbgsym_"*.deb; do
    [ ! -f "$old" ] || [ "$old" = "$output" ] || [ "$old" = "$debug_output" ] || rm -f "$old"
done
"${DPKG_DEB:-dpkg-deb}" --root-owner-group -Zxz --build "$data" "$output" >/dev/null
"${DPKG_DEB:-dpkg-deb}" --root-owner-group -Zxz --build "$debug" "$debug_output" >/dev/null
ln -sfn "$(basename "$output")" "$link"
echo "build-package: $output, $debug_output"
