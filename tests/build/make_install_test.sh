#!/bin/sh
# `make install` and `make uninstall` on a finished build (the packager's
# build that build.packager leaves in TREE): install builds nothing and, as
# root in a tree another user owns, leaves no file there that is not that
# user's; it refuses in one line when the tree is missing or a file it would
# install is not built, installing nothing; uninstall removes what install
# wrote and nothing outside the prefix it installed to.
# Usage: make_install_test.sh SOURCE_DIR TREE
set -u
source=$1
tree=$2
[ -x "$tree/bin/texwarp" ] || { echo "FAIL: $tree holds no finished build (build.packager makes it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# run_make TARGET [VAR=value...]: make TARGET in the source tree on $tree;
# status in $status, standard output in $work/out, standard error in $work/err.
run_make() {
    target=$1
    shift
    make -s -C "$source" "$target" BUILD="$tree" "$@" >"$work/out" 2>"$work/err"
    status=$?
}

# Refusals: one line on standard error, status 1, nothing installed.
mv "$tree/man/texwarp.6.gz" "$work/page"
while IFS='|' read -r case build expected; do
    run_make install BUILD="$build" PREFIX=/usr DESTDIR="$work/refused"
    [ "$status" -ne 0 ] || fail "make install succeeded"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line on standard error: $(cat "$work/err")"
    grep -q -- "$expected" "$work/err" || fail "the line does not say \"$expected\": $(cat "$work/err")"
    [ -e "$work/refused" ] && fail "installed something: $(find "$work/refused" ! -type d | head -n 3)"
done <<EOF
no build directory|$work/no-such-build|nothing is built in $work/no-such-build
a page not built|$tree|$tree/man/texwarp.6.gz is not built
EOF
mv "$work/page" "$tree/man/texwarp.6.gz"

# As root in a tree another user owns: everything it writes there is handed
# back, and nothing of the build is touched.
case="install as root in a user's tree"
root="$work/root"
if [ "$(id -u)" -eq 0 ]; then
    owner=$(stat -c %u:%g "$tree")
    chown -R 65534:65534 "$tree"
    touch "$work/marker"
    sleep 1
    run_make install PREFIX=/usr DESTDIR="$root"
    [ "$status" -eq 0 ] || fail "status $status: $(cat "$work/err")"
    left=$(find "$tree" ! -user 65534 | head -n 5)
    [ -z "$left" ] || fail "files in the tree not its owner's: $left"
    changed=$(find "$tree" -newer "$work/marker" ! -type d | grep -v -x -e "$tree/install_manifest.txt" -e "$tree/installed-files.txt" | head -n 5)
    [ -z "$changed" ] || fail "make install changed the build: $changed"
    chown -R "$owner" "$tree"
else
    echo "($case: not root, the ownership is not checked)"
    run_make install PREFIX=/usr DESTDIR="$root"
    [ "$status" -eq 0 ] || fail "status $status: $(cat "$work/err")"
fi
[ -x "$root/usr/libexec/xscreensaver/texwarp" ] || fail "texwarp was not installed"
[ -f "$root/usr/share/applications/screensavers/texwarp.desktop" ] || fail "texwarp's theme entry was not installed"
[ -e "$tree/mate/texwarp.desktop" ] && fail "the theme entry was written into the build tree"
[ "$(head -n 1 "$tree/installed-files.txt")" = "prefix $root/usr" ] ||
    fail "installed-files.txt does not start with the prefix: $(head -n 1 "$tree/installed-files.txt")"

# Uninstall: a path outside the prefix in the list is reported and stays;
# everything under the prefix goes.
case="uninstall"
echo keep >"$work/outside"
echo "$root/usr/../../outside" >>"$tree/installed-files.txt"
echo "$work/outside" >>"$tree/installed-files.txt"
run_make uninstall
[ "$status" -ne 0 ] || fail "a list naming paths outside the prefix was taken without a word"
[ -f "$work/outside" ] || fail "removed $work/outside, outside the prefix"
[ "$(grep -c 'not under' "$work/err")" -eq 2 ] || fail "did not report both paths outside the prefix: $(cat "$work/err")"
left=$(find "$root" ! -type d | head -n 5)
[ -z "$left" ] || fail "files left under the prefix: $left"

[ "$failures" -eq 0 ] || exit 1
echo "make install: refuses an unbuilt tree in one line, builds nothing, hands its files back; make uninstall stays under the prefix"
