#!/bin/sh
# make snapshots: runs each built saver on the root window of a private Xvfb and
# saves a PNG of its picture for the README, and one of texwarp showing a
# folder of sample pictures that this script makes itself with ImageMagick.
# Usage: snapshots.sh BUILD_DIR OUT_DIR
set -eu
build=$1
out=$2
bin="$build/bin"
width=480
height=270
settle=5  # seconds a saver runs before its picture is taken
mkdir -p "$out"

work=$(mktemp -d)
xvfb=""
saver=""
cleanup() {
    [ -n "$saver" ] && kill "$saver" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/private-xvfb.sh"
start_private_xvfb "${width}x${height}"
unset XSCREENSAVER_WINDOW

# Sample pictures for texwarp --images: patterns ImageMagick draws, nothing
# taken from elsewhere.
pictures="$work/pictures"
mkdir -p "$pictures"
convert -size 320x240 -seed 11 plasma:orange-navy "$pictures/plasma.png"
convert -size 256x256 pattern:checkerboard -auto-level +level-colors '#3050c0,#ffd040' \
    "$pictures/checks.png"
convert -size 300x300 radial-gradient:'#fff3a0'-'#a01060' \
    -fill none -stroke '#103060' -strokewidth 12 -draw 'circle 150,150 150,60' "$pictures/rings.jpg"

# snap NAME PNG [OPTIONS...]: one saver on the root window, then its picture.
snap() {
    name=$1
    png=$2
    shift 2
    if [ ! -x "$bin/$name" ]; then
        echo "snapshots: $name is not built, no $png" >&2
        return 0
    fi
    "$bin/$name" --root "$@" >/dev/null 2>"$work/$name.err" &
    saver=$!
    sleep "$settle"
    if ! kill -0 "$saver" 2>/dev/null; then
        echo "snapshots: $name ended early: $(cat "$work/$name.err")" >&2
        saver=""
        return 1
    fi
    import -window root -strip "$png"
    kill "$saver"
    wait "$saver" || true
    saver=""
    echo "snapshots: $png"
}

snap texwarp "$out/texwarp.png"
snap texwarp "$out/texwarp-pictures.png" --images "$pictures"
snap feedback "$out/feedback.png"
snap orbitrail "$out/orbitrail.png"
