#!/bin/sh
# The README's pictures: every one it shows is in the tree, and each saver is
# shown moving: a looping animated WebP of more than one frame, a few seconds
# long and under 1.5 MB (what `make snapshots` records).
# Usage: readme_pictures_test.sh SOURCE_DIR PROGRAM...   (the build's savers)
set -u
cd "$1" || exit 1
shift
status=0
fail() { echo "FAIL: $*"; status=1; }
pictures=$(grep -o -E 'docs/snapshots/[A-Za-z0-9_-]+\.[a-z]+' README.md)
[ -n "$pictures" ] || fail "README.md shows no pictures of docs/snapshots"
for p in $(echo "$pictures" | sort -u); do
    [ -f "$p" ] || fail "README.md shows $p, which is not in the tree"
done
for saver in "$@"; do
    clip="docs/snapshots/$saver.webp"
    grep -q "!\[[^]]*\]($clip)" README.md || { fail "README.md does not show $clip"; continue; }
    [ -f "$clip" ] || continue
    bytes=$(stat -c %s "$clip")
    [ "$bytes" -le 1500000 ] || fail "$clip is $bytes bytes, more than 1.5 MB"
    info=$(webpmux -info "$clip" 2>&1) || { fail "$clip is not a WebP file: $info"; continue; }
    frames=$(echo "$info" | sed -n 's/^Number of frames: *//p')
    loops=$(echo "$info" | sed -n 's/.*Loop Count *: *//p')
    total_ms=$(echo "$info" | awk '$1 ~ /^[0-9]+:$/ { sum += $7 } END { print sum + 0 }')
    echo "readme-pictures: $clip: ${frames:-no} frames, ${total_ms} ms, loop count ${loops:-none}, $bytes bytes"
    [ "${frames:-0}" -gt 1 ] || fail "$clip is not animated"
    [ "${loops:-1}" = 0 ] || fail "$clip does not loop (loop count ${loops:-none})"
    [ "$total_ms" -ge 2000 ] && [ "$total_ms" -le 15000 ] || fail "$clip lasts $total_ms ms, not a few seconds"
done
exit $status
