#!/bin/sh
# make install: installs what a normal `make` built in BUILD_DIR, building
# nothing (as root it must not configure, build or fetch packages in a user's
# tree); refuses in one line when something it would install is not built.
# Run as root in a tree its owner built, it hands the files the install writes
# there (CMake's manifest, our list for make uninstall) back to that owner, so
# the owner's next make still works. The list, BUILD/installed-files.txt,
# starts with the line "prefix DESTDIR/PREFIX" (what make uninstall may remove
# from) and holds one installed path a line, DESTDIR included.
# With --check BUILD_DIR it only prints what is not built (one line, for the
# Makefile to stop on), or nothing.
# Usage: install.sh BUILD_DIR PREFIX [DESTDIR] | install.sh --check BUILD_DIR
set -eu

# install_sources SCRIPT: the files that SCRIPT (a cmake_install.cmake) and
# the scripts it includes copy from the build tree, one a line.
install_sources() {
    sed -n -e 's/^ *include("\(.*\)")$/include \1/p' -e 's/^ *file(INSTALL .* FILES \(.*\))$/files \1/p' "$1" |
        while read -r kind rest; do
            case "$kind" in
                include) [ -f "$rest" ] && install_sources "$rest" ;;
                files) echo "$rest" | grep -o '"[^"]*"' | tr -d '"' | grep "^$build/" || true ;;
            esac
        done
}
# not_built: what keeps BUILD from being installed, in one line, or nothing.
not_built() {
    if [ ! -f "$build/cmake_install.cmake" ]; then
        echo "nothing is built in $build: run make first (as yourself, not as root), then make install"
        return
    fi
    build=$(cd "$build" && pwd)
    missing=$(install_sources "$build/cmake_install.cmake" | while IFS= read -r f; do
        [ -e "$f" ] || [ -L "$f" ] || echo "$f"
    done | head -n 1)
    [ -z "$missing" ] || echo "$missing is not built: run make first (as yourself, not as root), then make install"
}

if [ "${1:-}" = --check ]; then
    build=${2:?usage: install.sh --check BUILD_DIR}
    not_built
    exit 0
fi
build=${1:?usage: install.sh BUILD_DIR PREFIX [DESTDIR]}
prefix=${2:?usage: install.sh BUILD_DIR PREFIX [DESTDIR]}
destdir=${3:-}
case "$prefix" in
    /*) ;;
    *) echo "make install: PREFIX must be an absolute directory, not \"$prefix\"" >&2; exit 1 ;;
esac
problem=$(not_built)
[ -z "$problem" ] || { echo "make install: $problem" >&2; exit 1; }
build=$(cd "$build" && pwd)

DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix"
{
    echo "prefix $destdir$prefix"
    awk -v destdir="$destdir" '{ print destdir $0 }' "$build/install_manifest.txt"
} >"$build/installed-files.txt"

# Root's files in a tree someone else owns go back to that owner (also those
# an older make install left there).
owner=$(stat -c %u:%g "$build")
if [ "$(id -u)" -eq 0 ] && [ "${owner%:*}" != 0 ]; then
    find "$build" -user 0 -exec chown -h "$owner" {} +
fi
