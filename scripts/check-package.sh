#!/bin/sh
# make package: builds the source package and the Debian package the way
# Debian builds its own (dpkg-buildpackage on debian/, from a clean copy of
# the source tree under BUILD/package/, where the .dsc, the source tarball,
# the .deb, .changes and build log end up), checks that the source tarball
# holds that copy and nothing else, lints the .dsc, the .deb and the
# .changes with lintian (any error or warning fails), unpacks the .deb into
# a scratch root (dpkg -x) and checks the tree there, that dpkg-shlibdeps
# found every library the programs record in use, and that the package
# depends on the libraries the programs link and open.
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

# What the source package must hold: the copy, before anything is built in
# it, but git's own files (dpkg-source leaves them out).
(cd "$tree" && find . ! -type d ! -name '.git*' | sed 's|^\./||' | LC_ALL=C sort) >"$out/source-files.txt"

echo "package: dpkg-buildpackage in $tree (log: $out/build.log)"
if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc) >"$out/build.log" 2>&1; then
    tail -n 40 "$out/build.log" >&2
    echo "check-package: dpkg-buildpackage failed (whole log: $out/build.log)" >&2
    exit 1
fi
deb="$out/${source}_${version}_${arch}.deb"
changes="$out/${source}_${version}_${arch}.changes"
dsc="$out/${source}_${version}.dsc"
tarball="$out/${source}_${version}.tar.xz"
for f in "$dsc" "$tarball" "$deb" "$changes"; do
    [ -f "$f" ] || { echo "check-package: $f was not built" >&2; exit 1; }
done
echo "package: $dsc, $deb"
tar -tJf "$tarball" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort >"$out/tarball-files.txt"
if ! cmp -s "$out/source-files.txt" "$out/tarball-files.txt"; then
    diff "$out/source-files.txt" "$out/tarball-files.txt" | head -n 20 >&2
    echo "check-package: $(basename "$tarball") is not the copy of the source tree (> : only in the tarball)" >&2
    exit 1
fi
if grep 'dpkg-shlibdeps: warning' "$out/build.log" >&2; then
    echo "check-package: dpkg-shlibdeps warns (above)" >&2
    exit 1
fi
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Maintainer\|Depends\|Conflicts\|Suggests\):/  \1:/p'

# Every tag lintian shows, info and pedantic ones too; errors and warnings fail.
status=0
for f in "$dsc" "$deb" "$changes"; do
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

# The packages named in Depends, alternatives too, without versions; the
# libraries the programs link (GLU and the rest, through shlibs) and those
# the GL loader opens (libgl1, libegl1).
depends=$(dpkg-deb -f "$deb" Depends)
named=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g')
for lib in libc6 libx11-6 libgl1 libglu1-mesa libepoxy0 libegl1 libwayland-client0 libwayland-egl1 \
    libxkbcommon0 libmagickwand-6.q16-6 libseccomp2; do
    echo "$named" | grep -qx "$lib" || { echo "check-package: Depends lacks $lib: $depends" >&2; exit 1; }
done
echo "check-package: $deb is sound"
