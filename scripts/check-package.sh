#!/bin/sh
# make package: builds the Debian package the way Debian builds its own
# (dpkg-buildpackage on debian/, from a clean copy of the source tree under
# BUILD/package/, where the .deb, .changes and build log end up), lints the
# .deb and the .changes with lintian (any error or warning fails), unpacks the
# .deb into a scratch root (dpkg -x) and checks the tree there, and that it
# depends on the libraries the programs link.
# Usage: check-package.sh BUILD_DIR [MAINTAINER] [JOBS]
#   MAINTAINER, "Name <address>", replaces the project's placeholder (the
#   Maintainer of debian/control) wherever it stands in the copy that is
#   built: the Maintainer, debian/copyright's Upstream-Contact, the
#   changelog's signature and, through the build, the manual pages' address
#   for reports. Default: the placeholder itself.
set -eu
build=$1
maintainer=${2:-}
jobs=${3:-4}
root=$(cd "$(dirname "$0")/.." && pwd)
out="$build/package"

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
source=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Source)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
tree="$out/$source-$version"

. "$root/scripts/source-tree.sh"
. "$root/scripts/readme-road.sh"
rm -rf "$out"
copy_source_tree "$root" "$tree"
placeholder=$(sed -n 's/^Maintainer: *//p' "$root/debian/control")
if [ -n "$maintainer" ]; then
    for f in control copyright changelog; do
        awk -v from="$placeholder" -v to="$maintainer" '{
            while ((i = index($0, from)) > 0) { printf "%s%s", substr($0, 1, i - 1), to; $0 = substr($0, i + length(from)) }
            print }' "$tree/debian/$f" >"$tree/debian/$f.new"
        mv "$tree/debian/$f.new" "$tree/debian/$f"
    done
else
    maintainer=$placeholder
fi

echo "package: dpkg-buildpackage in $tree (log: $out/build.log)"
if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1; then
    tail -n 40 "$out/build.log" >&2
    echo "check-package: dpkg-buildpackage failed (whole log: $out/build.log)" >&2
    exit 1
fi
deb="$out/${source}_${version}_${arch}.deb"
changes="$out/${source}_${version}_${arch}.changes"
for f in "$deb" "$changes"; do
    [ -f "$f" ] || { echo "check-package: $f was not built" >&2; exit 1; }
done
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Maintainer\|Depends\|Suggests\):/  \1:/p'

# Every tag lintian shows, info and pedantic ones too; errors and warnings fail.
status=0
for f in "$deb" "$changes"; do
    log="$out/lintian-${f##*.}.log"
    echo "lintian --pedantic --display-info $(basename "$f"):"
    lintian --pedantic --display-info --fail-on error,warning "$f" >"$log" 2>&1 || status=1
    # (lintian's own notice about running as root is no tag)
    grep -v '^running with root privileges' "$log" | sed 's/^/  /'
    grep -q '^[EWIPX]: ' "$log" || echo "  (no tags)"
    if grep -q '^[EW]: ' "$log"; then status=1; fi
    # The hardening tags are only infos, but a program built without the
    # distribution's flags (bindnow, fortify) is a fault of this build.
    if grep -q '^[EWIP]: .* hardening-' "$log"; then status=1; fi
done
[ $status -eq 0 ] || { echo "check-package: lintian reports errors, warnings or missing hardening" >&2; exit 1; }

# The programs the package build was configured with.
programs=$(cat "$tree"/obj-*/saver-programs)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch"
# The licence, the changelog and the README, as Debian places them; the rest
# is what cmake --install installs.
docdir="$scratch/usr/share/doc/$source"
for doc in copyright changelog.gz; do
    [ -f "$docdir/$doc" ] || { echo "check-package: no /usr/share/doc/$source/$doc" >&2; exit 1; }
done
readme=$(ls "$docdir"/README.md* 2>/dev/null | head -n 1)
[ -n "$readme" ] || { echo "check-package: no README in /usr/share/doc/$source" >&2; exit 1; }
case "$readme" in *.gz) zcat "$readme" ;; *) cat "$readme" ;; esac | cmp -s - "$tree/README.md" ||
    { echo "check-package: $readme is not the README" >&2; exit 1; }
# The one maintainer everywhere it is named.
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
    { echo "check-package: Maintainer is $(dpkg-deb -f "$deb" Maintainer), not $maintainer" >&2; exit 1; }
grep -qxF "Upstream-Contact: $maintainer" "$docdir/copyright" ||
    { echo "check-package: the copyright file's Upstream-Contact is not $maintainer" >&2; exit 1; }
for page in "$scratch"/usr/share/man/man*/*.gz; do
    zcat "$page" | grep -qF "Report problems to $maintainer," ||
        { echo "check-package: $page does not send reports to $maintainer" >&2; exit 1; }
done
# The README's command that installs the package names this .deb, and only
# it (when the package is built where the README says, under build/).
if [ "$(readlink -f "$out")" = "$root/build/package" ]; then
    named=$(readme_road "$root/README.md" package | sed -n 's|^sudo apt install \./||p')
    [ -n "$named" ] || { echo "check-package: the README's package lines name no .deb" >&2; exit 1; }
    # shellcheck disable=SC2086 # the README's pattern, expanded as a shell does
    resolved=$(cd "$root" && echo $named)
    [ "$(cd "$root" && readlink -f "$resolved" 2>/dev/null)" = "$(readlink -f "$deb")" ] ||
        { echo "check-package: the README's \"$named\" is \"$resolved\" here, not $deb" >&2; exit 1; }
fi
rm -r "$docdir"
rmdir "$scratch/usr/share/doc" 2>/dev/null || true
# shellcheck disable=SC2086 # a list of names
sh "$root/tests/install/check-install.sh" "$scratch" $programs

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libx11 libgl libglu libepoxy libegl1 libwayland-client libwayland-egl libxkbcommon; do
    echo "$depends" | grep -q "$lib" || { echo "check-package: Depends lacks $lib: $depends" >&2; exit 1; }
done
echo "$depends" | grep -q libmagickwand || { echo "check-package: Depends lacks MagickWand" >&2; exit 1; }
echo "$depends" | grep -q libseccomp || { echo "check-package: Depends lacks libseccomp" >&2; exit 1; }
echo "check-package: $deb is sound"
