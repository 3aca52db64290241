#!/bin/sh
# make snapshots: runs each built saver on the root window of a private Xvfb and
# saves a PNG of its picture for the README and a few seconds of it as a
# looping animated WebP, and the same of texwarp showing a folder of sample
# pictures that this script makes itself with ImageMagick.
# Usage: snapshots.sh BUILD_DIR OUT_DIR
set -eu
build=$1
out=$2
bin="$build/bin"
width=480
height=270
settle=5          # seconds a saver runs before its picture is taken
clip_frames=60    # frames of a loop, about clip_step_s apart
clip_step_s=0.06  # pause between two frames (each grab takes some 30 ms more)
clip_max_bytes=1500000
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

# record CLIP: grabs clip_frames frames of the root window into $work/clip and
# makes of them the looping animated WebP CLIP, each frame shown as long as it
# lasted on the screen; the quality drops until the file is small enough.
record() {
    clip=$1
    rm -rf "$work/clip"
    mkdir -p "$work/clip"
    i=0
    while [ "$i" -lt "$clip_frames" ]; do
        date +%s%N >>"$work/clip/times"
        import -window root "$work/clip/$(printf '%03d' "$i").ppm"
        sleep "$clip_step_s"
        i=$((i + 1))
    done
    # -d MS before each frame: the time to the next grab (the last one as
    # long as the average).
    # shellcheck disable=SC2046 # a list of arguments
    set -- $(awk -v dir="$work/clip" '
        { t[NR - 1] = $1 }
        END {
            for (i = 0; i < NR - 1; i++) { d[i] = int((t[i + 1] - t[i]) / 1e6 + 0.5); sum += d[i] }
            d[NR - 1] = NR > 1 ? int(sum / (NR - 1) + 0.5) : 100
            for (i = 0; i < NR; i++) printf "-d %d %s/%03d.ppm\n", d[i], dir, i
        }' "$work/clip/times")
    # Every frame a whole picture (-kmax 1): the savers change nearly every
    # pixel from one frame to the next, so partial frames save nothing.
    for quality in 80 65 50 35; do
        img2webp -loop 0 -lossy -q "$quality" -m 6 -kmax 1 "$@" -o "$clip" 2>/dev/null
        [ "$(stat -c %s "$clip")" -le "$clip_max_bytes" ] && break
    done
    bytes=$(stat -c %s "$clip")
    if [ "$bytes" -gt "$clip_max_bytes" ]; then
        echo "snapshots: $clip is $bytes bytes even at quality $quality, more than $clip_max_bytes" >&2
        return 1
    fi
    echo "snapshots: $clip ($clip_frames frames, $bytes bytes, quality $quality)"
}

# snap NAME STEM [OPTIONS...]: one saver on the root window, then its picture
# (STEM.png) and a loop of it (STEM.webp).
snap() {
    name=$1
    stem=$2
    shift 2
    if [ ! -x "$bin/$name" ]; then
        echo "snapshots: $name is not built, no $stem.png" >&2
        return 1
    fi
    "$bin/$name" --root "$@" >/dev/null 2>"$work/$name.err" &
    saver=$!
    sleep "$settle"
    if ! kill -0 "$saver" 2>/dev/null; then
        echo "snapshots: $name ended early: $(cat "$work/$name.err")" >&2
        saver=""
        return 1
    fi
    import -window root -strip "$stem.png"
    echo "snapshots: $stem.png"
    record "$stem.webp" || { kill "$saver"; saver=""; return 1; }
    kill "$saver"
    wait "$saver" || true
    saver=""
}

snap texwarp "$out/texwarp"
snap texwarp "$out/texwarp-pictures" --images "$pictures"
snap feedback "$out/feedback"
snap orbitrail "$out/orbitrail"
