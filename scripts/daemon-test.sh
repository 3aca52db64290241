#!/bin/sh
# make daemon-test: one saver under the real screen-saver daemon (Debian's
# xscreensaver, installed if missing). A private Xvfb, a user made for the test
# (the daemon will not launch savers as root) whose configuration lists only
# our saver with --root; the daemon is made to activate, a screenshot must show
# our picture over the whole screen, and after deactivation our process must
# have ended with no error. Then the daemon's settings dialog: it must read our
# settings file, preview the saver in its window with --root --window-id, and
# on quitting end the preview with no diagnostics. Everything made is removed
# at the end (settings files that were already installed are put back).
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
scripts=$(cd "$(dirname "$0")" && pwd)
. "$scripts/daemon-lib.sh"
. "$scripts/private-xvfb.sh"

daemon_packages xscreensaver xdotool  # xdotool: keys for the settings dialog
configdir=/usr/share/xscreensaver/config
hold_system_lock

width=800
height=600
user="zqsaver$$"
work=$(mktemp -d /tmp/daemon-test.XXXXXX)
chmod 755 "$work"
home="$work/home"
xvfb=""
daemon=""
xml_placed=""
user_path="$work/usr/libexec/xscreensaver:/usr/bin:/bin"
cleanup() {
    set +e
    if [ -n "$daemon" ]; then
        as_user xscreensaver-command -exit >/dev/null 2>&1 || true
        for _ in $(seq 30); do
            kill -0 "$daemon" 2>/dev/null || break
            sleep 0.1
        done
    fi
    remove_test_user
    if [ -n "$xml_placed" ]; then
        rm -f "$configdir/$saver.xml"
        [ -f "$work/$saver.xml.before" ] && mv "$work/$saver.xml.before" "$configdir/$saver.xml"
    fi
    if [ -n "$daemon" ] && kill "$daemon" 2>/dev/null; then
        wait "$daemon" 2>/dev/null
    fi
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "daemon-test: FAILED: $*" >&2
    for log in daemon settings; do
        [ -f "$work/$log.log" ] && { echo "--- $log log:" >&2; tail -n 30 "$work/$log.log" >&2; }
    done
    exit 1
}

# Our programs as a package would put them, under a scratch prefix.
cmake --install "$build" --prefix "$work/usr" >/dev/null
chmod -R a+rX "$work/usr"

make_test_user
start_private_xvfb "${width}x${height}" -ac -br 9>&-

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
    >"$work/daemon.log" 2>&1 9>&- &
daemon=$!
running=""
for _ in $(seq 150); do
    as_user xscreensaver-command -version >/dev/null 2>&1 && running=1 && break
    sleep 0.2
done
[ -n "$running" ] || fail "the daemon did not start"

as_user xscreensaver-command -activate >/dev/null || fail "xscreensaver-command -activate"
pid=""
for _ in $(seq 50); do
    pid=$(pgrep -n -u "$user" -x "$saver" || true)
    [ -n "$pid" ] && break
    sleep 0.2
done
[ -n "$pid" ] || fail "the daemon did not start $saver"
sleep 4
kill -0 "$pid" 2>/dev/null || fail "$saver (pid $pid) ended while the saver was active"

# Our picture over the whole screen, not the daemon's black.
shot="$work/active.png"
import -window root "$shot"
picture_check "$shot" fill || fail "a part of the screen is blank ($picture_seen)"
echo "daemon-test: $saver active as pid $pid; $picture_seen"
[ -n "${SAVERS_DAEMON_SHOT:-}" ] && cp "$shot" "$SAVERS_DAEMON_SHOT"

as_user xscreensaver-command -deactivate >/dev/null || fail "xscreensaver-command -deactivate"
ended=""
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || { ended=1; break; }
    sleep 0.1
done
if [ -z "$ended" ]; then
    for task in /proc/"$pid"/task/*; do
        echo "  thread $(cat "$task/comm"): $(sed -n 's/^State:\t//p' "$task/status"), in $(cat "$task/wchan")" >&2
    done
    fail "$saver (pid $pid) still runs 5 s after deactivation"
fi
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
echo "daemon-test: $saver ran under xscreensaver, filled the screen and ended cleanly on deactivation"

# The settings dialog reads settings files from the system's directory only.
[ -f "$configdir/$saver.xml" ] && cp -p "$configdir/$saver.xml" "$work/$saver.xml.before"
xml_placed=1
cp "$work/usr/share/xscreensaver/config/$saver.xml" "$configdir/$saver.xml"
as_user xscreensaver-settings --debug >"$work/settings.log" 2>&1 &
preview=""
for _ in $(seq 100); do
    preview=$(pgrep -n -u "$user" -x "$saver" || true)
    [ -n "$preview" ] && break
    sleep 0.2
done
[ -n "$preview" ] || fail "the settings dialog started no preview of $saver"
sleep 3
kill -0 "$preview" 2>/dev/null || fail "the preview (pid $preview) ended by itself: $(cat "$work/settings.log")"
command=$(tr '\0' ' ' <"/proc/$preview/cmdline")
handed=$(tr '\0' '\n' <"/proc/$preview/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
echo "daemon-test: preview: $command with XSCREENSAVER_WINDOW=$handed"
case "$command" in *"--root"*"--window-id 0x"*) ;; *) fail "the preview's command line is not \"--root --window-id 0x...\"" ;; esac
[ -n "$handed" ] || fail "the preview has no XSCREENSAVER_WINDOW"
grep -q "reading $configdir/$saver.xml" "$work/settings.log" || fail "the dialog did not read $saver.xml"
if grep "$saver.xml" "$work/settings.log" | grep -v "reading $configdir/$saver.xml" >&2; then
    fail "the dialog complained about $saver.xml (lines above)"
fi
shot="$work/preview.png"
import -window "$handed" "$shot" || fail "no picture of the preview window $handed"
look=$(convert "$shot" -colorspace gray -format '%wx%h %[fx:mean]/%[fx:standard_deviation]/%[fx:maxima]' info:)
echo "daemon-test: preview window and its mean/deviation/brightest: $look"
echo "${look#* }" | awk -F/ '{ exit !($1 > 0.02 && ($2 > 0.01 || $3 > 0.1)) }' ||
    fail "the preview is blank ($look)"

# Quitting the dialog (its Ctrl+Q) ends the preview: SIGTERM, then it waits.
dialog=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "XScreenSaver: .*Settings".*/\1/p' | head -n 1)
[ -n "$dialog" ] || fail "the settings dialog's window is not there"
xdotool windowfocus --sync "$dialog" key ctrl+q
ended=""
for _ in $(seq 50); do
    kill -0 "$preview" 2>/dev/null || { ended=1; break; }
    sleep 0.1
done
[ -n "$ended" ] || fail "the preview (pid $preview) still runs 5 s after the dialog quit"
grep -q "killed pid $preview" "$work/settings.log" || fail "the dialog did not end the preview itself"
if grep -E "X Error|$saver: |using .* instead|pid $preview.*(abnormally|crashed|signal)" "$work/settings.log" >&2; then
    fail "the preview printed diagnostics or ended badly (lines above)"
fi
[ -n "${SAVERS_DAEMON_LOG:-}" ] && cat "$work/daemon.log" "$work/settings.log" >"$SAVERS_DAEMON_LOG"
echo "daemon-test: the settings dialog read $saver.xml, previewed $saver and ended the preview cleanly"
