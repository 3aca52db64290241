#!/bin/sh
# make uninstall: removes the files that the last `make install` (or
# `cmake --install`) wrote, as listed in BUILD/install_manifest.txt (with
# DESTDIR already in the paths), then the daemon's directories if now empty.
# Usage: uninstall.sh BUILD_DIR
set -eu
manifest="$1/install_manifest.txt"
if [ ! -f "$manifest" ]; then
    echo "uninstall: $manifest not found; nothing was installed from this build" >&2
    exit 1
fi
while IFS= read -r file; do
    [ -n "$file" ] || continue
    if [ -e "$file" ] || [ -L "$file" ]; then
        rm -f "$file" && echo "removed $file"
    fi
    dir=$(dirname "$file")
    case "$dir" in
        */xscreensaver | */xscreensaver/config)
            rmdir "$dir" 2>/dev/null || true
            rmdir "$(dirname "$dir")" 2>/dev/null || true ;;
    esac
done < "$manifest"
