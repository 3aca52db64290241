#!/bin/sh
# make run: shows a saver in its own window, natively on the Wayland
# compositor the saver reaches or on $DISPLAY. With neither it starts a
# private Xvfb, runs each built saver for a few seconds and saves a PNG of
# each under the build directory.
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

# The socket of the Wayland compositor that a saver would try, by the rule
# the savers follow (WAYLAND_DISPLAY; the default wayland-0 when neither it
# nor DISPLAY is set; none when a daemon's window is named or
# WAYLAND_DISPLAY is empty): nothing printed when it would use X alone.
wayland_socket() {
    [ -n "${XSCREENSAVER_WINDOW:-}" ] && return
    if [ "${WAYLAND_DISPLAY+set}" = set ]; then
        name=$WAYLAND_DISPLAY
    elif [ -z "${DISPLAY:-}" ]; then
        name=wayland-0
    else
        return
    fi
    case $name in
        "") ;;
        /*) echo "$name" ;;
        *) [ -n "${XDG_RUNTIME_DIR:-}" ] && echo "$XDG_RUNTIME_DIR/$name" ;;
    esac
}

# Whether a compositor answers there (a socket left by one that has gone
# refuses the connection).
wayland_reachable() {
    socket=$(wayland_socket)
    [ -n "$socket" ] && [ -S "$socket" ] &&
        perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Peer => $ARGV[0]) or exit 1' "$socket" 2>/dev/null
}

if wayland_reachable || { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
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
