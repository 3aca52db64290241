#!/bin/sh
# make package: builds the Debian package with CPack, unpacks it into a scratch
# root (dpkg -x) and checks the tree there, and that it depends on the
# libraries the programs link.
# Usage: check-package.sh BUILD_DIR
set -eu
build=$1
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/package/*.deb)
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\|Suggests\):/  \1:/p'

programs=""
for p in texwarp feedback orbitrail; do
    [ -x "$build/bin/$p" ] && programs="$programs $p"
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch"
# shellcheck disable=SC2086 # a list of names
sh "$(dirname "$0")/check-install.sh" "$scratch" $programs

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libx11 libgl libglu libglew; do
    echo "$depends" | grep -q "$lib" || { echo "check-package: Depends lacks $lib: $depends" >&2; exit 1; }
done
case " $programs " in *" texwarp "*)
    echo "$depends" | grep -q libmagickwand || { echo "check-package: Depends lacks MagickWand" >&2; exit 1; } ;;
esac
echo "check-package: $deb is sound"
