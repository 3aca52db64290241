#!/bin/sh
# make run: shows a saver in its own window on $DISPLAY. Without a usable
# display it starts a private Xvfb, runs each built saver for a few seconds
# and saves a PNG of each under the build directory.
# Usage: run-saver.sh BUILD_DIR SAVER "ARGS"
set -u
# ARGS is split into words at blanks, as a shell would, but never expanded as
# a pattern: "--images ~/pictures/*" stays one option and its value.
set -f
build=$1
saver=$2
args=$3
bin="$build/bin"

# The savers of this build; bin/ also holds programs of the test suite.
# shellcheck disable=SC2046 # one name a line
savers=$(printf ' %s' $(cat "$build/saver-programs"))
case " $savers " in
    *" $saver "*) ;;
    *) echo "run-saver: $saver is not a saver of this build; the savers:${savers:- none}" >&2
       exit 1 ;;
esac

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    # shellcheck disable=SC2086 # ARGS is a list of options
    exec "$bin/$saver" $args
fi

echo "No display could be opened; running each saver under a private Xvfb."
. "$(dirname "$0")/private-xvfb.sh"
pid=""
xvfb=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null' EXIT
start_private_xvfb 1280x720

status=0
for program in $savers; do
    opts=""
    [ "$program" = "$saver" ] && opts=$args
    # shellcheck disable=SC2086
    "$bin/$program" $opts &
    pid=$!
    sleep 4
    png="$build/$program.png"
    window=$(xwininfo -name "$program" 2>/dev/null | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
    if kill -0 "$pid" 2>/dev/null && [ -n "$window" ] && import -window "$window" "$png" 2>/dev/null; then
        echo "$program: saved $png"
    else
        echo "$program: no picture (the program ended early)" >&2
        status=1
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=""
done
exit $status
