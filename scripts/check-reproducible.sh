#!/bin/sh
# make package-reproducible: the package built twice, each from a copy of
# the source tree at another path, with another umask, time zone, locale and
# job count, the second a minute or more after the first; the two .deb files
# must be the same byte for byte (diffoscope, where installed, says how they
# differ).
# Usage: check-reproducible.sh BUILD_DIR [JOBS]
set -eu
build=$1
jobs=${2:-4}
src=$(cd "$(dirname "$0")/.." && pwd)
work="$build/reproducible"
fail() { echo "check-reproducible: $*" >&2; exit 1; }

. "$src/scripts/source-tree.sh"
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
# build_in DIR UMASK TZ LOCALE JOBS: the .deb built from a copy in DIR.
build_in() {
    copy_source_tree "$src" "$1/zqsavers"
    (cd "$1/zqsavers" && umask "$2" && TZ=$3 LC_ALL=$4 LANG=$4 DEB_BUILD_OPTIONS="parallel=$5" \
        dpkg-buildpackage -us -uc -b) >"$1/build.log" 2>&1 ||
        { tail -n 20 "$1/build.log" >&2; fail "the build in $1 failed (log: $1/build.log)"; }
}
echo "package-reproducible: two builds (logs: $work/*/build.log)"
build_in "$work/first" 0022 UTC C.UTF-8 "$jobs"
sleep 60
build_in "$work/second/at/another/path" 0002 Pacific/Auckland C "$((jobs > 1 ? jobs - 1 : 2))"
for deb in "$work"/first/*.deb; do
    name=$(basename "$deb")
    other="$work/second/at/another/path/$name"
    [ -f "$other" ] || fail "the second build made no $name"
    if ! cmp -s "$deb" "$other"; then
        command -v diffoscope >/dev/null && diffoscope "$deb" "$other" | head -n 40 >&2
        fail "$name differs between the two builds"
    fi
    echo "  $name: $(sha256sum <"$deb" | cut -c1-16)… in both"
done
echo "check-reproducible: the two builds gave the same packages, byte for byte"
