#!/bin/sh
# The package and the device's programs moved away from the build: no search path leads back
# into it, and with the build and source trees hidden (a private mount namespace lays an empty
# folder over each) a fresh device root installed from the package runs the tour, and the
# Settings app opens Melodeck's pages and its bundle's.
# Usage: relocated_test.sh BUILD_DIR SOURCE_DIR PACKAGE
set -eu
build=$(realpath "$1") source=$(realpath "$2") package=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
case $work/ in "$build"/* | "$source"/*)
    echo "relocated_test: the temporary folder $work lies in the tree it must hide" >&2; exit 1 ;;
esac
fail() { echo "relocated_test: $*" >&2; exit 1; }

# The search paths: a device program's only relative to itself, a deliverable's none.
search_paths() { readelf -d "$1" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p'; }
mkdir "$work/data"
dpkg-deb -x "$package" "$work/data"
find "$work/data" -type f | while read -r f; do
    readelf -h "$f" >/dev/null 2>&1 || continue
    paths=$(search_paths "$f")
    [ -z "$paths" ] || fail "${f#"$work/data"} has the search path $paths"
done
device="frameworks device/sim/melodeck-sim device/settings_app/settings-app device/springboard/springboard"
for piece in $device; do
    find "$build/$piece" -type f -perm -u+x | while read -r f; do
        for p in $(search_paths "$f" | tr : ' '); do
            case $p in '$ORIGIN'*) ;; *) fail "${f#"$build/"} has the search path $p" ;; esac
        done
    done
done

# The device's programs, laid out as the build lays them, and the package, elsewhere.
for piece in $device; do
    mkdir -p "$work/device/$(dirname "$piece")"
    cp -a "$build/$piece" "$work/device/$piece"
done
mkdir "$work/package"
cp "$package" "$work/package/"
moved=$work/package/$(basename "$package")

if ! unshare --user --map-root-user --mount true 2>/dev/null; then
    echo "relocated_test: this machine allows no private mount namespace; the run is skipped"
    exit 77
fi
cat > "$work/settings.txt" <<'SCRIPT'
pref firstBoot true
launch
open com.apple.Preferences
tap row:"Melodeck"
wait 0.5
expect settings.rows.0.cellClass == "HeaderCellForMelodeck"
tap row:"Configuration"
wait 0.5
expect where.class == "styleController"
SCRIPT
cat > "$work/hidden.sh" <<'HIDDEN'
set -eu
for tree in "$SOURCE" "$BUILD"; do
    [ -d "$tree" ] && mount -t tmpfs -o ro none "$tree"
done
[ -z "$(ls -A "$BUILD" 2>/dev/null)" ] || { echo "the build tree is still visible" >&2; exit 1; }
sim=$WORK/device/device/sim/melodeck-sim
"$sim" tour --package "$PACKAGE" --out "$WORK/tour"
"$sim" run "$WORK/settings.txt" --package "$PACKAGE"
HIDDEN
env -u LD_LIBRARY_PATH -u LD_PRELOAD BUILD="$build" SOURCE="$source" WORK="$work" PACKAGE="$moved" \
    unshare --user --map-root-user --mount sh "$work/hidden.sh" || fail "the relocated run failed"
pictures=$(find "$work/tour" -name '*.png' | wc -l)
[ "$pictures" -gt 10 ] && [ -s "$work/tour/tour.gif" ] || fail "the tour made $pictures pictures"
echo "relocated_test: the tour ($pictures pictures) and the Settings app ran from $work"
