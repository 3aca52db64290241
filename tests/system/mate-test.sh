#!/bin/sh
# make mate-test: each saver under MATE Screensaver (installed if missing), as
# its theme. A private Xvfb, a user made for the test with a password, a
# session bus of its own; the savers installed into /usr with
# `make install PREFIX=/usr`, links in the daemon's saver directory and theme
# entries as the package has them. First the README's lines that pick
# feedback and try it from a shell; then for each saver, with a daemon of its
# own:
#   1. the theme selected with gsettings; activation: the picture must fill
#      the screen; deactivation: the saver must end within 5 s, status 0,
#      nothing on standard error;
#   2. locking: the picture again; a key brings the unlock dialog, for which
#      the daemon stops the saver (SIGSTOP); Escape closes it and the saver
#      goes on (SIGCONT) with no burst of frames to catch up; then the
#      password typed into the dialog unlocks, and the saver must end as in 1;
#   3. the preferences dialog: its preview must show the saver, and closing
#      the dialog must end the preview with status 0 and nothing on standard
#      error, and the dialog with status 0.
# The daemon keeps its savers' standard error to itself but shows it in its
# debugging output; how they ended is learnt from the kernel (exit_watch).
# The dialog, which checks no password, is traced instead (strace).
# XDG_CURRENT_DESKTOP stays unset: with it set to another desktop the daemon
# crashes on activation. Everything made is removed at the end; files that
# were there before (a package of the savers) are put back.
# Usage: mate-test.sh BUILD_DIR [SAVER...]   (run as root; default every saver of the build)
set -eu
. "$(cd "$(dirname "$0")" && pwd)/daemon-lib.sh"
system_test_start mate-test "$@"
counter="$build/install-check/frame_counter"
watch="$build/install-check/exit_watch"
require_built "$counter" "$watch"

summary=""
# dconf: the settings written with gsettings must reach the daemon.
daemon_packages mate-screensaver dbus-daemon dbus-x11 dconf-cli dconf-gsettings-backend dconf-service \
    libglib2.0-bin xdotool strace x11-utils imagemagick
hold_system_lock

width=800
height=600
password="zq-unlock-$$"

# The programs, links and entries where the package puts them, by
# `make install PREFIX=/usr` (put back as they were at the end): the daemon
# runs only programs in its own directory, which holds a link to each.
install_system_wide

make_test_user "$password"
start_private_xvfb "${width}x${height}" -ac -br 9>&-
bus=$(as_user dbus-daemon --session --fork --print-address=1)
[ -n "$bus" ] || fail "no session bus"
user_env="DBUS_SESSION_BUS_ADDRESS=$bus"
mkdir "$work/trace"
chown "$user" "$work/trace"
start_exit_watch "$watch" || fail "exit_watch did not start"

# run_traced NAME COMMAND...: COMMAND as the user in the background, each of
# its processes traced into $work/trace/NAME.PID; its log in $work/NAME.log.
run_traced() {
    name=$1
    shift
    as_user strace -ff -q --seccomp-bpf -e trace=execve,write -e signal=none -s 300 \
        -o "$work/trace/$name" "$@" >"$work/$name.log" 2>&1 &
}

# saver_ended PID WHAT WRITTEN: the saver PID ended with status 0 and wrote
# nothing on standard error (WRITTEN: what it wrote there).
saver_ended() {
    end=$(exit_of "$1")
    [ "$end" = "exit 0" ] ||
        fail "$saver (pid $1) did not end with status 0 after $2 (${end:-no end seen}); on standard error: ${3:-nothing}"
    [ -z "$3" ] || fail "$saver (pid $1) wrote on standard error: $3"
}
# daemon_stderr FROM: what the daemon's saver wrote on standard error, as its
# debugging output shows it, from line FROM of its log on.
daemon_stderr() { tail -n "+$1" "$work/$saver.log" | grep 'gs-job\.c.*command output: ' || true; }
log_end() { echo $(($(wc -l <"$work/$saver.log") + 1)); }

# keep_picture WHAT: the screenshot just accepted, kept as SAVER-WHAT.png in
# $SAVERS_DAEMON_SHOTS when that names a directory.
keep_picture() {
    [ -n "${SAVERS_DAEMON_SHOTS:-}" ] && cp "$work/picture.png" "$SAVERS_DAEMON_SHOTS/$saver-$1.png"
    return 0
}

# stopped PID: the process is stopped by a signal (T; t when traced).
stopped() { awk '{ exit !($3 == "T" || $3 == "t") }' "/proc/$1/stat" 2>/dev/null; }
wait_state() {
    for _ in $(seq 100); do
        if [ "$2" = stopped ]; then stopped "$1" && return 0; else stopped "$1" || return 0; fi
        sleep 0.1
    done
    return 1
}
# frames_between FROM TO: the frames counted in that span of wall-clock time.
frames_between() { awk -v from="$1" -v to="$2" '$1 >= from && $1 < to { n++ } END { print n + 0 }' "$work/frames.log"; }

# The README's lines that pick feedback and try it from a shell: the daemon
# they start must show it.
# shellcheck disable=SC2086 # the names, one a line, on one line
case " $(echo $savers) " in
*" feedback "*)
    saver=feedback
    run_road mate-try >"$work/road.log" 2>&1 || fail "the README's mate-screensaver lines failed"
    pid=$(saver_pid feedback 10)
    [ -n "$pid" ] || fail "the README's mate-screensaver lines started no feedback"
    wait_for_picture root fill 20 || fail "feedback does not fill the screen after the README's lines ($picture_seen)"
    as_user mate-screensaver-command --deactivate >/dev/null || fail "mate-screensaver-command --deactivate"
    wait_ended "$pid" 5 || fail "feedback (pid $pid) still runs 5 s after deactivation"
    as_user mate-screensaver-command --exit >/dev/null 2>&1 || true
    for _ in $(seq 50); do
        pgrep -u "$user" -x mate-screensaver >/dev/null || break
        sleep 0.1
    done
    echo "mate-test: the README's lines showed feedback (pid $pid) after $picture_s s"
    ;;
esac

for saver in $savers; do
    kind=fill
    [ "$saver" = orbitrail ] && kind=lines
    as_user gsettings set org.mate.screensaver mode single
    as_user gsettings set org.mate.screensaver themes "['screensavers-$saver']"
    as_user gsettings set org.mate.screensaver lock-enabled true
    as_user gsettings set org.mate.screensaver idle-activation-enabled false
    kept=$(as_user gsettings get org.mate.screensaver themes)
    [ "$kept" = "['screensavers-$saver']" ] || fail "gsettings did not keep the theme ($kept): no dconf?"
    as_user mate-screensaver --no-daemon --debug >"$work/$saver.log" 2>&1 &
    daemon_job=$!
    up=""
    for _ in $(seq 100); do
        as_user mate-screensaver-command -q >/dev/null 2>&1 && up=1 && break
        sleep 0.2
    done
    [ -n "$up" ] || fail "the daemon did not start"

    # 1. Activation and deactivation.
    from=$(log_end)
    start=$(now_s)
    as_user mate-screensaver-command -a || fail "mate-screensaver-command -a"
    pid=$(saver_pid "$saver" 10)
    [ -n "$pid" ] || fail "the daemon did not start $saver"
    wait_for_picture root "$kind" 20 || fail "$saver does not fill the screen ($picture_seen)"
    to_picture=$(since_s "$start")
    keep_picture active
    echo "mate-test: $saver (pid $pid) filled the screen $to_picture s after activation; $picture_seen"
    command=$(tr '\0' ' ' <"/proc/$pid/cmdline")
    [ "$command" = "$saver --root " ] || fail "the daemon ran \"$command\", not \"$saver --root\""
    # Through the link in the daemon's own directory, which alone is there on
    # a machine without XScreenSaver.
    exe=$(readlink "/proc/$pid/exe")
    [ "$exe" = "/usr/libexec/xscreensaver/$saver" ] || fail "the daemon ran $exe, not the program the link leads to"
    sleep 1
    start=$(now_s)
    as_user mate-screensaver-command -d || fail "mate-screensaver-command -d"
    wait_ended "$pid" 5 || fail "$saver (pid $pid) still runs 5 s after deactivation"
    no_decoder_left "the end of $saver"
    to_end=$(ended_since "$pid" "$start")
    saver_ended "$pid" deactivation "$(daemon_stderr "$from")"
    echo "mate-test: $saver ended with status 0, $to_end s after deactivation"

    # 2. Locked: the unlock dialog stops the saver; closing it resumes it.
    from=$(log_end)
    start=$(now_s)
    as_user mate-screensaver-command -l || fail "mate-screensaver-command -l"
    old=$pid
    pid=$(newer_saver_pid "$saver" "$old" 10)
    [ -n "$pid" ] || fail "locking did not start $saver"
    wait_for_picture root "$kind" 20 || fail "$saver does not fill the locked screen ($picture_seen)"
    locked_picture=$(since_s "$start")
    keep_picture locked
    window=$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
    [ -n "$window" ] || fail "$saver has no XSCREENSAVER_WINDOW"
    "$counter" "$window" >"$work/frames.log" 9>&- &
    counter_pid=$!
    steady_from=$(now_s)
    sleep 2
    steady_to=$(now_s)
    xdotool key shift
    wait_state "$pid" stopped || fail "the unlock dialog did not stop $saver"
    sleep 3
    kill -0 "$pid" || fail "$saver (pid $pid) ended while stopped"
    xdotool key Escape
    wait_state "$pid" running || fail "closing the unlock dialog did not resume $saver"
    resumed=$(now_s)
    sleep 1.5
    steady=$(frames_between "$steady_from" "$steady_to")
    after=$(frames_between "$resumed" "$(echo "$resumed" | awk '{ printf "%.6f", $1 + 1 }')")
    kill "$counter_pid" 2>/dev/null || true
    echo "mate-test: $saver drew $steady frames in 2 s before it was stopped, $after in the first second after it went on"
    [ "$steady" -gt 10 ] || fail "$saver drew only $steady frames in 2 s while shown"
    [ "$after" -gt 0 ] || fail "$saver drew nothing after the dialog closed"
    # The entries leave --maxfps at 100 frames a second; frames to make up
    # for the stopped seconds would come on top.
    [ "$after" -le 150 ] ||
        fail "$saver drew a burst of $after frames in the second after SIGCONT (steady: $steady in 2 s)"

    prompts=$(grep -c "Setting prompt to: Password" "$work/$saver.log" || true)
    xdotool key shift
    wait_state "$pid" stopped || fail "the unlock dialog did not come again"
    # Typing before the dialog asks for the password would lose keys.
    for _ in $(seq 100); do
        [ "$(grep -c "Setting prompt to: Password" "$work/$saver.log" || true)" -gt "$prompts" ] && break
        sleep 0.1
    done
    sleep 1.5
    xdotool type --delay 20 "$password"
    start=$(now_s)
    xdotool key Return
    wait_ended "$pid" 10 || fail "$saver (pid $pid) still runs 10 s after the password"
    no_decoder_left "the end of $saver"
    unlock_end=$(ended_since "$pid" "$start")
    saver_ended "$pid" unlocking "$(daemon_stderr "$from")"
    # The daemon turns inactive once its unlock dialog has gone, a moment
    # after the saver ended.
    inactive=""
    for _ in $(seq 50); do
        as_user mate-screensaver-command -q | grep -q "is inactive" && inactive=1 && break
        sleep 0.1
    done
    [ -n "$inactive" ] || fail "the daemon is still active 5 s after the password"
    echo "mate-test: $saver filled the locked screen after $locked_picture s, ended with status 0 $unlock_end s after the password"

    # 3. The preferences dialog's preview.
    run_traced "$saver-preferences" mate-screensaver-preferences
    dialog_job=$!
    old=$pid
    pid=$(newer_saver_pid "$saver" "$old" 15)
    [ -n "$pid" ] || fail "the preferences dialog started no preview of $saver"
    window=$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
    [ -n "$window" ] || fail "the preview has no XSCREENSAVER_WINDOW"
    wait_for_picture "$window" "$kind" 20 || fail "the preview window $window is not filled ($picture_seen)"
    preview_picture=$picture_s
    keep_picture preview
    dialog=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Screensaver Preferences".*/\1/p' | head -n 1)
    [ -n "$dialog" ] || fail "the preferences dialog's window is not there"
    sleep 1
    start=$(now_s)
    xdotool windowfocus --sync "$dialog" key Escape
    wait_ended "$pid" 5 || fail "the preview (pid $pid) still runs 5 s after the dialog closed"
    no_decoder_left "the end of the preview"
    preview_end=$(ended_since "$pid" "$start")
    saver_ended "$pid" "the dialog closed its preview window $window" "$(trace_stderr "$work/trace/$saver-preferences.$pid")"
    status=0
    wait "$dialog_job" || status=$?
    [ "$status" -eq 0 ] || fail "the preferences dialog ended with status $status"
    echo "mate-test: the preview of $saver filled its window after $preview_picture s, ended with status 0 $preview_end s after the dialog closed"

    as_user mate-screensaver-command --exit >/dev/null 2>&1 || true
    wait "$daemon_job" || true
    summary="$summary
  $saver: picture after $to_picture s (locked: $locked_picture s, preview: $preview_picture s), status 0 after $to_end s (deactivated), $unlock_end s (unlocked), $preview_end s (preview closed); frames: $steady in 2 s, $after in 1 s after SIGCONT"
done
echo "mate-test: every saver ran under MATE Screensaver:$summary"
