# Sourced by the tests that run the savers under a real screen-saver daemon
# (daemon-test.sh, mate-test.sh, xsecurelock-test.sh): the Debian packages they
# need, the unprivileged user the daemon runs as, the screen checks, and how a
# saver's end is learnt. The caller sets `work` (a scratch directory, mode
# 755), `user` and `home` before using them, and may set `user_env` (more
# VAR=value words for the user's commands).

# daemon_packages PACKAGE...: installs those not installed yet (as root),
# waiting for another apt's lock rather than failing.
daemon_packages() {
    missing=""
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $package"
    done
    [ -z "$missing" ] && return 0
    echo "${0##*/}: installing$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null
    # shellcheck disable=SC2086 # a list of names
    apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends $missing >/dev/null
}

# hold_system_lock: takes the machine-wide lock of the tests that add users
# and place files in the daemons' directories, held until the script ends
# (descriptor 9, which the programs the test starts do not inherit).
hold_system_lock() {
    exec 9>>/tmp/zqsavers-system.lock
    if ! flock -n 9; then
        echo "${0##*/}: waiting for /tmp/zqsavers-system.lock (another daemon test runs)"
        flock 9
    fi
}

# make_test_user [PASSWORD]: adds $user with its home $home (a password when
# one is given, for the daemons that lock); remove_test_user undoes it.
user_made=""
make_test_user() {
    useradd --home-dir "$home" --create-home --shell /bin/sh "$user"
    user_made=1
    [ $# -eq 0 ] || echo "$user:$1" | chpasswd
}
remove_test_user() {
    [ -n "$user_made" ] || return 0
    # Whatever the test user still runs was started by this test; it must be
    # gone before the user is (a later user may get the same uid).
    for p in $(pgrep -u "$user" || true); do
        kill "$p" 2>/dev/null || true
    done
    for _ in $(seq 30); do
        pgrep -u "$user" >/dev/null || break
        sleep 0.1
    done
    for p in $(pgrep -u "$user" || true); do
        kill -KILL "$p" 2>/dev/null || true
    done
    userdel -r "$user" 2>/dev/null || userdel "$user" 2>/dev/null || true
    user_made=""
}

# as_user COMMAND...: runs COMMAND as the test user with a bare environment,
# as a session would give it to the daemon.
as_user() {
    # shellcheck disable=SC2086 # user_env is a list of words
    runuser -u "$user" -- env -i DISPLAY="$DISPLAY" HOME="$home" PATH="${user_path:-/usr/bin:/bin}" \
        ${user_env:-} "$@" 9>&-
}

# now_s: the wall-clock time in seconds; since_s T: seconds since T, to 0.01.
now_s() { date +%s.%N; }
since_s() { echo "$(now_s) $1" | awk '{ printf "%.2f", $1 - $2 }'; }

# wait_ended PID SECONDS: true when PID has ended within SECONDS (gone, or
# a zombie its parent has not reaped yet).
wait_ended() {
    for _ in $(seq "$(($2 * 20))"); do
        awk '{ exit $3 != "Z" }' "/proc/$1/stat" 2>/dev/null || ! kill -0 "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

# saver_pid NAME SECONDS: the newest process NAME of the test user, waited
# for; empty when none came. newer_saver_pid NAME OLD SECONDS: one other than OLD.
saver_pid() { newer_saver_pid "$1" "" "$2"; }
newer_saver_pid() {
    for _ in $(seq "$(($3 * 10))"); do
        found=$(pgrep -n -u "$user" -x "$1" || true)
        [ -n "$found" ] && [ "$found" != "$2" ] && { echo "$found"; return; }
        sleep 0.1
    done
}

# picture_check PICTURE KIND: whether PICTURE (a screenshot) shows a saver over
# the whole of it, with a line on what was measured. KIND fill: every part of
# a 4x4 grid has something drawn in it (some lit pixels, or shades that vary;
# texwarp's pictures can have long dark stretches). KIND lines, for lines on
# black: the lit pixels spread over at least half the width and half the
# height, which a window of a third of the screen's size cannot do.
picture_check() {
    case "$2" in
    fill)
        tiles=$(convert "$1" -colorspace gray -crop 4x4@ +repage \
            -format '%[fx:mean]/%[fx:standard_deviation]/%[fx:maxima] ' info:)
        picture_seen="per tile mean/deviation/brightest: $tiles"
        for t in $tiles; do
            echo "$t" | awk -F/ '{ exit !($1 > 0.02 || $2 > 0.01 || $3 > 0.1) }' || return 1
        done ;;
    lines)
        box=$(convert "$1" -colorspace gray -threshold 10% -format '%wx%h %@' info: 2>/dev/null)
        picture_seen="screen and box of the lit pixels: $box"
        echo "$box" | awk '{
            split($1, screen, "x"); split($2, lit, "[x+]")
            exit !(lit[1] >= screen[1] / 2 && lit[2] >= screen[2] / 2) }' || return 1 ;;
    *)
        echo "picture_check: no kind $2" >&2
        return 2 ;;
    esac
}

# wait_for_picture WINDOW KIND SECONDS: screenshots of WINDOW (root for the
# screen) until one passes picture_check; leaves it in $work/picture.png and
# the seconds it took in picture_s. False when none did within SECONDS.
wait_for_picture() {
    start=$(now_s)
    end=$(echo "$start $3" | awk '{ printf "%.6f", $1 + $2 }')
    while :; do
        if import -window "$1" "$work/picture.png" 2>/dev/null && picture_check "$work/picture.png" "$2"; then
            picture_s=$(since_s "$start")
            return 0
        fi
        awk -v end="$end" -v now="$(now_s)" 'BEGIN { exit !(now > end) }' && return 1
        sleep 0.1
    done
}

# start_exit_watch WATCH: runs the exit_watch program WATCH (as root) into
# $work/exits.txt, its PID in watch_pid; the caller kills it at the end.
# exit_of PID: how PID ended as the kernel told it ("exit 0", "signal 10"),
# waited for a little; empty when no end was seen. ended_since PID T: the
# seconds from T to that end.
start_exit_watch() {
    "$1" "$work/exits.txt" 9>&- &
    watch_pid=$!
    for _ in $(seq 50); do
        grep -q '^ready$' "$work/exits.txt" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
exit_of() {
    for _ in $(seq 20); do
        grep -q "^pid $1 " "$work/exits.txt" && break
        sleep 0.1
    done
    sed -n "s/^pid $1 \(.*\) at .*/\1/p" "$work/exits.txt"
}
ended_since() {
    exit_of "$1" >/dev/null
    sed -n "s/^pid $1 .* at //p" "$work/exits.txt" | awk -v from="$2" '{ printf "%.2f", $1 - from }'
}

# trace_stderr TRACE: what the process traced in TRACE (one file of
# strace -ff -e trace=write) wrote to standard error, one write a line.
trace_stderr() { grep '^write(2, ' "$1" || true; }
