#!/bin/sh
# make test-private-tmp: the unit and program tests once more with /tmp on a
# tmpfs of their own (as where systemd mounts one: a tmpfs lists a folder in
# another order than ext4), in a mount namespace of their own; then whatever
# the tests left in that /tmp, which nothing else writes to, fails the run,
# named (a scratch folder is named after its test). Needs root for
# unshare -m; elsewhere it says so in one line and passes.
# Usage: test-private-tmp.sh BUILD_DIR JOBS
set -eu
build=$1
jobs=$2
if [ "$(id -u)" -ne 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
    echo "test-private-tmp: skipped: a private /tmp needs root and unshare -m"
    exit 0
fi
# shellcheck disable=SC2016 # expanded by the inner shell
exec unshare -m --propagation private sh -c '
    set -u
    mount -t tmpfs -o mode=1777 private-tmp /tmp ||
        { echo "test-private-tmp: cannot mount a tmpfs on /tmp" >&2; exit 1; }
    echo "test-private-tmp: the unit and program tests with /tmp on a tmpfs of their own"
    cd "$1" && ctest --output-on-failure -j "$2" -LE "wayland|fuzz"
    status=$?
    # An X server leaves its empty socket folder; anything else is a test'"'"'s.
    rmdir /tmp/.X11-unix 2>/dev/null || true
    if [ -n "$(find /tmp -mindepth 1 -maxdepth 1)" ]; then
        echo "test-private-tmp: the tests left these in /tmp:" >&2
        find /tmp -mindepth 1 -maxdepth 1 -exec ls -ld {} + >&2
        status=1
    else
        echo "test-private-tmp: the tests left nothing in /tmp"
    fi
    exit $status
' sh "$build" "$jobs"
