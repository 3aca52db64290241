#!/bin/sh
# make daemon-test: one saver under the real screen-saver daemon (Debian's
# xscreensaver, installed if missing). A private Xvfb, a user made for the test
# (the daemon will not launch savers as root) whose configuration lists only
# our saver with --root; the daemon is made to activate, a screenshot must show
# our picture over the whole screen, and after deactivation our process must
# have ended with no error. Everything made is removed at the end.
# Usage: daemon-test.sh BUILD_DIR [SAVER]   (run as root; SAVER texwarp or feedback,
# default feedback)
set -eu
build=$(cd "$1" && pwd)
saver=${2:-feedback}
[ "$saver" = orbitrail ] && echo "daemon-test: orbitrail draws lines on black; the screen check needs feedback or texwarp" >&2 && exit 2
[ "$(id -u)" -eq 0 ] || { echo "daemon-test: run as root (it installs a package and adds a user)" >&2; exit 2; }
[ -x "$build/bin/$saver" ] || { echo "daemon-test: $build/bin/$saver is not built" >&2; exit 2; }
reaper="$build/install-check/orphan_reaper"
[ -x "$reaper" ] || { echo "daemon-test: $reaper is not built" >&2; exit 2; }

if ! command -v xscreensaver >/dev/null 2>&1; then
    echo "daemon-test: installing xscreensaver"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null
    apt-get install -y -q --no-install-recommends xscreensaver >/dev/null
fi

width=800
height=600
user="zqsaver$$"
work=$(mktemp -d /tmp/daemon-test.XXXXXX)
chmod 755 "$work"
home="$work/home"
xvfb=""
daemon=""
user_made=""
as_user() {
    runuser -u "$user" -- env -i DISPLAY="$DISPLAY" HOME="$home" PATH="$work/usr/libexec/xscreensaver:/usr/bin:/bin" "$@"
}
cleanup() {
    set +e
    if [ -n "$daemon" ]; then
        as_user xscreensaver-command -exit >/dev/null 2>&1 || true
        for _ in $(seq 30); do
            kill -0 "$daemon" 2>/dev/null || break
            sleep 0.1
        done
    fi
    if [ -n "$user_made" ]; then
        # Whatever the test user still runs was started by this test.
        for p in $(pgrep -u "$user" || true); do
            kill "$p" 2>/dev/null || true
        done
        sleep 0.5
        userdel -r "$user" 2>/dev/null || userdel "$user" 2>/dev/null || true
    fi
    if [ -n "$daemon" ] && kill "$daemon" 2>/dev/null; then
        wait "$daemon" 2>/dev/null
    fi
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "daemon-test: FAILED: $*" >&2; echo "--- daemon log:" >&2; cat "$work/daemon.log" >&2 2>/dev/null; exit 1; }

# Our programs as a package would put them, under a scratch prefix.
cmake --install "$build" --prefix "$work/usr" >/dev/null
chmod -R a+rX "$work/usr"

useradd --home-dir "$home" --create-home --shell /bin/sh "$user"
user_made=1

Xvfb -displayfd 1 -screen 0 "${width}x${height}x24" +extension GLX -nolisten tcp -ac -br \
    >"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

# Only our saver, shown at once when activated, no fading, no locking.
cat >"$home/.xscreensaver" <<CONFIG
timeout:	1:00:00
cycle:		0:00:00
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
mode:		one
selected:	0
programs:	GL: $saver --root \\n
CONFIG
chown "$user" "$home/.xscreensaver"

# The reaper adopts the saver once the daemon's graphics process, its parent,
# has gone, and logs how it ended.
"$reaper" "$work/reaped.log" runuser -u "$user" -- env -i DISPLAY="$DISPLAY" HOME="$home" \
    PATH="$work/usr/libexec/xscreensaver:/usr/bin:/bin" xscreensaver --no-splash --verbose \
    >"$work/daemon.log" 2>&1 &
daemon=$!
running=""
for _ in $(seq 100); do
    as_user xscreensaver-command -version >/dev/null 2>&1 && running=1 && break
    sleep 0.2
done
[ -n "$running" ] || fail "the daemon did not start"

as_user xscreensaver-command -activate >/dev/null || fail "xscreensaver-command -activate"
pid=""
for _ in $(seq 50); do
    pid=$(pgrep -u "$user" -x "$saver" | head -n 1 || true)
    [ -n "$pid" ] && break
    sleep 0.2
done
[ -n "$pid" ] || fail "the daemon did not start $saver"
sleep 4
kill -0 "$pid" 2>/dev/null || fail "$saver (pid $pid) ended while the saver was active"

# Our picture over the whole screen: lit and varied in every part of a 4x4 grid.
shot="$work/active.png"
import -window root "$shot"
lit=$(convert "$shot" -colorspace gray -threshold 8% -format '%[fx:mean]' info:)
tiles=$(convert "$shot" -colorspace gray -threshold 8% -crop 4x4@ +repage -format '%[fx:mean] ' info:)
echo "daemon-test: $saver active as pid $pid; lit share $lit; per tile: $tiles"
awk -v lit="$lit" 'BEGIN { exit !(lit > 0.5) }' || fail "the screen is mostly dark (lit share $lit)"
for t in $tiles; do
    awk -v t="$t" 'BEGIN { exit !(t > 0.05) }' || fail "a part of the screen is dark (tile shares: $tiles)"
done
[ -n "${SAVERS_DAEMON_SHOT:-}" ] && cp "$shot" "$SAVERS_DAEMON_SHOT"

as_user xscreensaver-command -deactivate >/dev/null || fail "xscreensaver-command -deactivate"
ended=""
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || { ended=1; break; }
    sleep 0.1
done
[ -n "$ended" ] || fail "$saver (pid $pid) still runs 5 s after deactivation"
for _ in $(seq 30); do
    grep -q "^pid $pid " "$work/reaped.log" && break
    sleep 0.1
done
end=$(grep "^pid $pid " "$work/reaped.log" || true)
echo "daemon-test: $saver: ${end:-no exit seen}"
[ "$end" = "pid $pid exit 0" ] || fail "$saver did not end with status 0 (${end:-not reaped})"
# The daemon reports a saver that failed or crashed; ours prints its own
# messages prefixed with its name.
if grep -E "pid $pid.*(exited abnormally|crashed|dumped|signal)|$saver: |using .* instead" "$work/daemon.log" >&2; then
    fail "$saver ended with an error (lines above)"
fi
[ -n "${SAVERS_DAEMON_LOG:-}" ] && cp "$work/daemon.log" "$SAVERS_DAEMON_LOG"
echo "daemon-test: $saver ran under xscreensaver, filled the screen and ended cleanly on deactivation"
