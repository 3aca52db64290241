#!/bin/sh
# make uninstall: removes the files that the last `make install` wrote, as it
# listed them in BUILD/installed-files.txt (its first line "prefix DIR", then
# CMake's install_manifest.txt with DESTDIR put in front), then the daemons'
# directories if now empty. Only paths under that DIR are removed: a line
# naming anything else (the list is a file in the build tree, and this runs as
# root) is reported and left alone.
# Usage: uninstall.sh BUILD_DIR
set -eu
manifest="$1/installed-files.txt"
if [ ! -f "$manifest" ]; then
    echo "uninstall: $manifest not found; nothing was installed from this build with make install" >&2
    exit 1
fi
prefix=$(sed -n '1s/^prefix //p' "$manifest")
case "$prefix" in
    /*) ;;
    *) echo "uninstall: $manifest does not start with the prefix it was installed to (an older make install wrote it); run make install again, then make uninstall" >&2
       exit 1 ;;
esac
prefix=${prefix%/}
status=0
tail -n +2 "$manifest" | {
    while IFS= read -r file || [ -n "$file" ]; do
        [ -n "$file" ] || continue
        case "$file" in
            "$prefix"/*/../* | "$prefix"/../* | "$prefix"/*/.. | "$prefix"/..) outside=1 ;;
            "$prefix"/*) outside="" ;;
            *) outside=1 ;;
        esac
        if [ -n "$outside" ]; then
            echo "uninstall: $file is not under $prefix/; left alone" >&2
            status=1
            continue
        fi
        if [ -e "$file" ] || [ -L "$file" ]; then
            rm -f "$file" && echo "removed $file"
        fi
        dir=$(dirname "$file")
        case "$dir" in
            */xscreensaver | */xscreensaver/config | */mate-screensaver/mate-screensaver | */applications/screensavers)
                rmdir "$dir" 2>/dev/null || true
                case "$(dirname "$dir")" in
                    "$prefix"/*) rmdir "$(dirname "$dir")" 2>/dev/null || true ;;
                esac ;;
        esac
    done
    [ "$status" -eq 0 ] || exit 1
}
rm -f "$manifest"
