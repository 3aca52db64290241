#!/bin/sh
# make package-autopkgtest: the tests of the installed package (debian/tests)
# run by autopkgtest, as Debian's CI runs them, against the package that
# `make package` built, in a fresh minimal Debian 12 root (debootstrap; a
# tarball that autopkgtest-virt-unshare unpacks anew for each run). The tests
# come from the source package that make package built. Needs root.
# Usage: check-autopkgtest.sh BUILD_DIR
set -eu
build=$1
src=$(cd "$(dirname "$0")/.." && pwd)
work="$build/autopkgtest"
root="$work/root"
fail() { echo "check-autopkgtest: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap makes the root)"
source=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Source)
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
deb="$build/package/${source}_${version}_$(dpkg-architecture -q DEB_HOST_ARCH).deb"
dsc="$build/package/${source}_${version}.dsc"
[ -f "$deb" ] && [ -f "$dsc" ] || fail "no $deb or $dsc: run make package first"
# autopkgtest-virt-unshare maps root's subordinate ids (newuidmap), and
# util-linux 2.38's unshare takes the first range of /etc/subuid: root gets
# one, first, when it has none there.
for ids in /etc/subuid /etc/subgid; do
    if ! head -n 1 "$ids" 2>/dev/null | grep -q '^root:'; then
        range=$(grep '^root:' "$ids" 2>/dev/null || echo "root:700000000:65536")
        { echo "$range"; grep -v '^root:' "$ids" 2>/dev/null || true; } >"$ids.new"
        cat "$ids.new" >"$ids"
        rm -f "$ids.new"
        echo "package-autopkgtest: $ids starts with root's subordinate ids ($range)"
    fi
done
rm -rf "$work"
mkdir -p "$work"
cleanup() { remove_minimal_root "$root"; }
trap cleanup EXIT

. "$src/scripts/debian-mirror.sh"
. "$src/scripts/minimal-root.sh"
echo "package-autopkgtest: a minimal Debian 12 root (log: $work/root.log)"
make_minimal_root "$root" "$work/root.log" || fail "debootstrap failed"
tar -C "$root" -czf "$work/root.tar.gz" .
cleanup

dpkg-source --no-check -x "$dsc" "$work/source" >/dev/null
echo "package-autopkgtest: autopkgtest on $(basename "$deb") (log: $work/autopkgtest.log)"
code=0
autopkgtest --output-dir "$work/out" --summary-file "$work/summary" \
    "$deb" "$work/source/" -- unshare --tarball "$work/root.tar.gz" >"$work/autopkgtest.log" 2>&1 || code=$?
sed 's/^/  /' "$work/summary" 2>/dev/null || true
if [ "$code" -ne 0 ]; then
    tail -n 40 "$work/autopkgtest.log" >&2
    fail "autopkgtest failed with status $code (whole log: $work/autopkgtest.log)"
fi
echo "check-autopkgtest: every test of debian/tests passes on the installed $(basename "$deb")"
