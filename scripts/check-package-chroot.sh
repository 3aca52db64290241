#!/bin/sh
# make package-chroot: proves that debian/control's Build-Depends are enough
# and hold no test tool. A minimal Debian 12 root (debootstrap, minbase) gets
# build-essential and the Build-Depends only (apt-get build-dep on the source
# tree), then builds the package there with dpkg-buildpackage. Fails when a
# test tool (GoogleTest, Google Benchmark, clang) got into the root, or when
# the build fails or lacks a saver. Needs root (debootstrap, chroot).
# Usage: check-package-chroot.sh BUILD_DIR [JOBS]
set -eu
build=$1
jobs=${2:-4}
src=$(cd "$(dirname "$0")/.." && pwd)
work="$build/chroot"
root="$work/root"
fail() { echo "check-package-chroot: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap and chroot)"
rm -rf "$work"
mkdir -p "$work"
cleanup() { remove_minimal_root "$root"; }
trap cleanup EXIT

. "$src/scripts/debian-mirror.sh"
. "$src/scripts/minimal-root.sh"
echo "package-chroot: a minimal Debian 12 root in $root (log: $work/chroot.log)"
make_minimal_root "$root" "$work/chroot.log" || fail "debootstrap failed"

# The source tree as make package copies it.
. "$src/scripts/source-tree.sh"
copy_source_tree "$src" "$root/build/zqsavers"

in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 sh -c "$1"; }
echo "package-chroot: build-essential and the Build-Depends"
in_root 'apt-get update -q && apt-get install -y -q --no-install-recommends build-essential &&
         cd /build/zqsavers && apt-get build-dep -y -q --no-install-recommends ./' >>"$work/chroot.log" 2>&1 ||
    { tail -n 20 "$work/chroot.log" >&2; fail "installing the Build-Depends failed"; }
in_root 'dpkg-query -W -f "\${Package}\n"' >"$work/installed.txt"
echo "package-chroot: $(wc -l <"$work/installed.txt") packages in the root"
if grep -E '^(libgtest|libgmock|googletest|libbenchmark|clang|libclang|xvfb|lintian)' "$work/installed.txt" >&2; then
    fail "a test tool is in the root (above): the Build-Depends pull it in"
fi

echo "package-chroot: dpkg-buildpackage -us -uc -b in the root (log: $work/build.log)"
in_root "cd /build/zqsavers && DEB_BUILD_OPTIONS=parallel=$jobs dpkg-buildpackage -us -uc -b" >"$work/build.log" 2>&1 ||
    { tail -n 30 "$work/build.log" >&2; fail "the package build failed in the minimal root"; }
deb=$(ls "$root"/build/zqsavers_*.deb)
contents=$(dpkg-deb -c "$deb")
for program in $(cat "$root"/build/zqsavers/obj-*/saver-programs); do
    case "$contents" in
        *"/usr/libexec/xscreensaver/$program"*) ;;
        *) fail "$(basename "$deb") lacks $program" ;;
    esac
done
cp "$deb" "$work/"
echo "check-package-chroot: built $(basename "$deb") with build-essential and the Build-Depends alone, no test tool"
