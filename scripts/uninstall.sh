#!/bin/sh
# make uninstall: removes the files that the last `make install` wrote, as it
# listed them in BUILD/installed-files.txt (CMake's install_manifest.txt with
# DESTDIR put in front), then the daemons' directories if now empty.
# Usage: uninstall.sh BUILD_DIR
set -eu
manifest="$1/installed-files.txt"
if [ ! -f "$manifest" ]; then
    echo "uninstall: $manifest not found; nothing was installed from this build with make install" >&2
    exit 1
fi
while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    if [ -e "$file" ] || [ -L "$file" ]; then
        rm -f "$file" && echo "removed $file"
    fi
    dir=$(dirname "$file")
    case "$dir" in
        */xscreensaver | */xscreensaver/config | */mate-screensaver/mate-screensaver | */applications/screensavers)
            rmdir "$dir" 2>/dev/null || true
            rmdir "$(dirname "$dir")" 2>/dev/null || true ;;
    esac
done < "$manifest"
rm -f "$manifest"
