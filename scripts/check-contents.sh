#!/bin/sh
# make package-contents: every path that the package built by `make package`
# installs, looked up in Debian 12's Contents index (all four components,
# the point releases included) with apt-file: a path another package of
# Debian 12 ships (a program's name in /usr/bin, say) fails, with that
# package named, unless the package declares a conflict with it (Conflicts),
# which is then said. The index is fetched into BUILD/contents/ with an apt
# configuration of its own, so the machine's apt sources stay as they are.
# Usage: check-contents.sh BUILD_DIR
set -eu
build=$1
src=$(cd "$(dirname "$0")/.." && pwd)
work="$build/contents"
fail() { echo "check-contents: $*" >&2; exit 1; }

source=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Source)
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb="$build/package/${source}_${version}_$arch.deb"
[ -f "$deb" ] || fail "no $deb: run make package first"
. "$src/scripts/debian-mirror.sh"
mirror=$(debian_mirror)
mirror=${mirror:-http://deb.debian.org/debian}

mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/sources.d"
work=$(cd "$work" && pwd)  # apt takes relative directories from its own
: >"$work/sources.list"
cat >"$work/sources.d/debian.sources" <<SOURCES
Types: deb
URIs: $mirror
Suites: bookworm bookworm-updates
Components: main contrib non-free non-free-firmware
SOURCES
# apt-file's own configuration (apt.conf.d/50apt-file.conf) names the
# Contents files; the rest is this directory's.
options="-o Dir::Etc::SourceList=$work/sources.list -o Dir::Etc::SourceParts=$work/sources.d
 -o Dir::State::Lists=$work/lists -o Dir::Cache=$work/cache -o APT::Architectures::=$arch"
echo "package-contents: Debian 12's Contents index ($mirror, log: $work/update.log)"
# shellcheck disable=SC2086 # a list of options
apt-get $options update >"$work/update.log" 2>&1 || { tail -n 5 "$work/update.log" >&2; fail "apt-get update failed"; }
ls "$work"/lists/*Contents-"$arch"* >/dev/null 2>&1 || fail "no Contents-$arch fetched (is apt-file installed?)"

paths=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
echo "package-contents: $(echo "$paths" | wc -l) paths of $(basename "$deb")"
# shellcheck disable=SC2086 # a list of options
taken=$(apt-file $options search -D "$deb" 2>"$work/search.log") || [ ! -s "$work/search.log" ] ||
    { cat "$work/search.log" >&2; fail "apt-file failed"; }
conflicts=$(dpkg-deb -f "$deb" Conflicts | tr ',' '\n' | sed 's/(.*//; s/ //g')
clashes=""
for line in $(echo "$taken" | tr ' ' '@'); do
    package=${line%%:*}
    line=$(echo "$line" | tr '@' ' ')
    if echo "$conflicts" | grep -qx "$package"; then
        echo "  $line (the package conflicts with $package)"
    else
        clashes="$clashes$line
"
    fi
done
if [ -n "$clashes" ]; then
    printf '%s' "$clashes" | sed 's/^/  /' >&2
    fail "paths above are shipped by other Debian 12 packages"
fi
echo "$paths" | grep '^/usr/bin/' | sed 's/^/  free in Debian 12: /'
echo "check-contents: no path of $(basename "$deb") is shipped by a Debian 12 package it does not conflict with"
