#!/bin/sh
# make package-piuparts: the package that `make package` built, through
# piuparts in a fresh Debian 12 root: installed with its dependencies, then
# purged, and nothing may be left behind or changed outside what dpkg knows.
# Needs root (piuparts makes the root with debootstrap and works in it).
# Usage: check-piuparts.sh BUILD_DIR
set -eu
build=$1
src=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "check-piuparts: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root (piuparts works in a root of its own)"
source=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Source)
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
deb="$build/package/${source}_${version}_$(dpkg-architecture -q DEB_HOST_ARCH).deb"
[ -f "$deb" ] || fail "no $deb: run make package first"
. "$src/scripts/debian-mirror.sh"
mirror=$(debian_mirror)
log="$build/package/piuparts.log"
echo "package-piuparts: piuparts on $deb (log: $log)"
# The machine's mirror (none found: piuparts' own default).
if ! piuparts --distribution=bookworm ${mirror:+"--mirror=$mirror"} \
    --log-file="$log" "$deb" >/dev/null 2>&1; then
    grep -E '^[0-9:]+ (FAIL|ERROR)' "$log" | head -n 20 >&2
    fail "piuparts failed (whole log: $log)"
fi
grep -E 'PASS: ' "$log" | sed 's/^[0-9m:s]* */  /'
echo "check-piuparts: $deb installs and purges cleanly"
