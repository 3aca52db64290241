#!/bin/sh
# make xsecurelock-test: each saver as xsecurelock's saver (xsecurelock
# installed if missing), named by XSECURELOCK_SAVER as the README says, with
# XSECURELOCK_SAVER_RESET_ON_AUTH_CLOSE=1. A private Xvfb and a user made for
# the test with a password. For each saver:
#   1. lock: the picture must fill the screen;
#   2. a key opens the password prompt, Escape closes it: xsecurelock resets
#      the saver (SIGUSR1), which must end with status 0; the saver it starts
#      again must fill the screen;
#   3. the password typed unlocks: the saver must end within 10 s with
#      status 0; no saver may have written anything (xsecurelock's own notes
#      aside) and xsecurelock must have seen no saver fail.
# Then once on a screen made of two monitors (xrandr --setmonitor), with the
# savers named through a small wrapper that adds an option: one saver on each
# monitor, and the two pictures must differ.
# How each saver ended is learnt from the kernel (exit_watch): xsecurelock
# does not wait for its savers, and a traced xsecurelock could not check the
# password. Everything made is removed at the end.
# Usage: xsecurelock-test.sh BUILD_DIR [SAVER...]   (run as root; default every saver of the build)
set -eu
. "$(cd "$(dirname "$0")" && pwd)/daemon-lib.sh"
system_test_start xsecurelock-test "$@"
watch="$build/install-check/exit_watch"
require_built "$watch"

daemon_packages xsecurelock xdotool x11-xserver-utils x11-utils imagemagick
hold_system_lock

width=800
height=600
password="zq-unlock-$$"
summary=""

# The programs where the package puts them, by `make install PREFIX=/usr`
# (put back as they were at the end), so that the README's lines run as
# they are written.
install_system_wide
make_test_user "$password"
start_exit_watch "$watch" || fail "exit_watch did not start"

# lock COMMANDS: runs the README's COMMANDS as the user (the last one starts
# xsecurelock), with XSECURELOCK_SAVER_RESET_ON_AUTH_CLOSE=1; its job in
# lock_job, the start time in locked_at.
lock() {
    locked_at=$(now_s)
    user_env="XSECURELOCK_SAVER_RESET_ON_AUTH_CLOSE=1"
    as_user sh -e -c "$1" >"$work/xsecurelock.log" 2>&1 &
    lock_job=$!
}
# open_prompt: a key, then waits for the password checker xsecurelock starts.
open_prompt() {
    xdotool key shift
    for _ in $(seq 100); do
        pgrep -u "$user" -x authproto_pam >/dev/null && break
        sleep 0.1
    done
    pgrep -u "$user" -x authproto_pam >/dev/null || fail "no password prompt came"
    sleep 0.5
}
# unlock: types the password; xsecurelock must end with status 0.
unlock() {
    open_prompt
    xdotool type --delay 20 "$password"
    unlocked_at=$(now_s)
    xdotool key Return
    status=0
    wait "$lock_job" || status=$?
    [ "$status" -eq 0 ] || fail "xsecurelock ended with status $status after the password"
}
# ended_cleanly PID WHAT: the saver PID ended with status 0.
ended_cleanly() {
    end=$(exit_of "$1")
    [ "$end" = "exit 0" ] || fail "$saver (pid $1) did not end with status 0 after $2 (${end:-no end seen})"
}
# quiet_savers: xsecurelock's log holds only its own notes (time, pid,
# "xsecurelock:"), and none says that a saver failed or was killed.
quiet_savers() {
    written=$(grep -v -E '^[0-9T:-]+Z [0-9]+ xsecurelock: ' "$work/xsecurelock.log" || true)
    [ -z "$written" ] || fail "$saver wrote on standard error: $written"
    if grep 'saver child' "$work/xsecurelock.log" >&2; then
        fail "xsecurelock saw $saver fail (lines above)"
    fi
}

start_private_xvfb "${width}x${height}" -ac -br 9>&-
# The README's line names orbitrail; the others are named the same way.
road=$(readme_road_of xsecurelock)
[ -n "$road" ] || fail "the README has no block \"road: xsecurelock\""
for saver in $savers; do
    kind=fill
    [ "$saver" = orbitrail ] && kind=lines
    lock "$(echo "$road" | sed "s|/orbitrail |/$saver |")"
    pid=$(saver_pid "$saver" 15)
    [ -n "$pid" ] || fail "xsecurelock did not start $saver"
    wait_for_picture root "$kind" 20 || fail "$saver does not fill the screen ($picture_seen)"
    to_picture=$(since_s "$locked_at")
    echo "xsecurelock-test: $saver (pid $pid) filled the screen $to_picture s after locking; $picture_seen"

    # The prompt closed: a reset, and a new saver.
    open_prompt
    start=$(now_s)
    xdotool key Escape
    wait_ended "$pid" 5 || fail "$saver (pid $pid) still runs 5 s after the prompt closed"
    no_decoder_left "the end of $saver"
    reset_end=$(ended_since "$pid" "$start")
    ended_cleanly "$pid" "the reset"
    old=$pid
    pid=$(newer_saver_pid "$saver" "$old" 15)
    [ -n "$pid" ] || fail "xsecurelock did not start $saver again after the reset"
    wait_for_picture root "$kind" 20 || fail "$saver does not fill the screen after the reset ($picture_seen)"
    echo "xsecurelock-test: $saver ended with status 0 $reset_end s after the prompt closed; again as pid $pid"

    unlock
    wait_ended "$pid" 10 || fail "$saver (pid $pid) still runs 10 s after unlocking"
    no_decoder_left "the end of $saver"
    unlock_end=$(ended_since "$pid" "$unlocked_at")
    ended_cleanly "$pid" unlocking
    quiet_savers
    echo "xsecurelock-test: $saver ended with status 0 $unlock_end s after the password"
    summary="$summary
  $saver: picture after $to_picture s, status 0 after $reset_end s (prompt closed, SIGUSR1), $unlock_end s (password, SIGTERM)"
done
kill "$xvfb"
xvfb=""

# Two monitors side by side. The server must not reset when xrandr, its only
# client, leaves: that would forget the monitors.
start_private_xvfb "$((width * 2))x${height}" -ac -br -noreset 9>&-
xrandr --setmonitor zqleft "$width/211x$height/158+0+0" screen >/dev/null
xrandr --setmonitor zqright "$width/211x$height/158+$width+0" none
[ "$(xrandr --listmonitors | sed -n 's/^Monitors: //p')" = 2 ] || fail "no two monitors: $(xrandr --listmonitors)"
saver=feedback
road=$(readme_road_of xsecurelock-wrapper)
[ -n "$road" ] || fail "the README has no block \"road: xsecurelock-wrapper\""
lock "$road"
pids=""
for _ in $(seq 150); do
    pids=$(pgrep -u "$user" -x "$saver" | tr '\n' ' ')
    [ "$(echo $pids | wc -w)" -eq 2 ] && break
    sleep 0.1
done
[ "$(echo $pids | wc -w)" -eq 2 ] || fail "not two savers, one a monitor: $pids"
for pid in $pids; do
    grep -q -- "--grey" "/proc/$pid/cmdline" || fail "the wrapper's option did not reach $saver (pid $pid)"
done
wait_for_picture root fill 20 || fail "the savers do not fill the two monitors ($picture_seen)"
sleep 2
import -window root "$work/both.png"
for side in 0 1; do
    convert "$work/both.png" -crop "${width}x${height}+$((side * width))+0" +repage -resize 32x24! "$work/side$side.png"
done
# Seen coarsely, so that the moments at which the two drew their last frames
# matter little: two savers seeded alike show the same colours in the same
# places (a difference near 0.06), two seeded apart do not (0.3 to 0.4).
difference=$(compare -metric RMSE "$work/side0.png" "$work/side1.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
echo "xsecurelock-test: two monitors, savers $pids; coarse difference of the two pictures (RMSE, 0 to 1): $difference"
echo "$difference" | awk '{ exit !($1 > 0.12) }' || fail "the two monitors show the same picture (difference $difference)"
unlock
for pid in $pids; do
    wait_ended "$pid" 10 || fail "$saver (pid $pid) still runs 10 s after unlocking"
    no_decoder_left "the end of $saver"
    ended_cleanly "$pid" unlocking
done
quiet_savers
echo "xsecurelock-test: every saver ran under xsecurelock:$summary
  feedback on two monitors, through a wrapper: the pictures differ by $difference"
