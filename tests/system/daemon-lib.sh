# Sourced by the tests that run the savers under a real screen-saver daemon
# (daemon-test.sh, mate-test.sh, xsecurelock-test.sh, daemon-withdraw.sh):
# their common start (arguments, root, the lock, the scratch directory, the
# clean-up trap), the Debian packages they need, the unprivileged user the
# daemon runs as, the screen checks, and how a saver's end is learnt.
# The private X server comes from scripts/private-xvfb.sh, sourced here too.
# Start reading at system_test_start.

lib_dir=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$lib_dir/../.." && pwd)
. "$source_dir/scripts/private-xvfb.sh"
. "$source_dir/scripts/readme-road.sh"

# The machine-wide lock of the tests that add users and place files in the
# daemons' directories: in a directory only root can write to, so that no
# other user can create it first and hold it (or own it).
system_lock=/run/zqsavers-system.lock

# system_test_start NAME BUILD_DIR [SAVER...]: the start every daemon test
# shares. Sets test_name, build (absolute) and savers (the names given, or
# every saver of the build: each must be one of them and built); requires root; makes the
# scratch directory $work (mode 755, so the test user can reach its home
# $home inside it) and names the user $user; sets the EXIT trap, before any
# user or server exists, that runs the caller's test_cleanup (when it defines
# one), removes the user, stops the exit watch and the private server and
# removes $work; a hang-up, interrupt or termination ends the script through
# it. The caller then takes the lock (hold_system_lock) when it needs it.
system_test_start() {
    test_name=$1
    build=$(cd "${2:?usage: $test_name BUILD_DIR [SAVER...]}" && pwd)
    shift 2
    all_savers=$(cat "$build/saver-programs")
    savers=${*:-$all_savers}
    [ "$(id -u)" -eq 0 ] || { echo "$test_name: run as root (it installs packages and adds a user)" >&2; exit 2; }
    for saver in $savers; do
        echo "$all_savers" | grep -q -x -F -e "$saver" ||
            { echo "$test_name: $saver is not one of" $all_savers >&2; exit 2; }
    done
    # shellcheck disable=SC2086 # a list of names
    require_built $savers
    xvfb=""
    watch_pid=""
    work=""
    trap system_test_end EXIT
    exit_on_signals
    work=$(mktemp -d "/tmp/$test_name.XXXXXX")
    chmod 755 "$work"
    home="$work/home"
    user=$(echo "zq${test_name%%-*}$$" | cut -c1-31)
}
system_test_end() {
    set +e
    command -v test_cleanup >/dev/null 2>&1 && test_cleanup
    remove_test_user
    [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    put_back_system_files
    [ -n "$work" ] && rm -rf "$work"
}

# install_system_wide: installs the savers as the README says
# (`sudo make install PREFIX=/usr`, from this build), after keeping aside
# any file it replaces (a package of the savers, say); the clean-up removes
# what it installed and puts those back. Needs the lock.
system_installed=""
install_system_wide() {
    DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
    (cd "$work/stage" && find . ! -type d) | sed 's|^\.||' >"$work/system-files"
    while IFS= read -r f; do
        if [ -e "$f" ] || [ -L "$f" ]; then
            mkdir -p "$work/saved$(dirname "$f")"
            cp -a "$f" "$work/saved$f"
        fi
    done <"$work/system-files"
    # make install writes the build's list for make uninstall: the list of an
    # earlier make install is kept and put back, so that a later make
    # uninstall does not take the files put back here for its own.
    [ -f "$build/installed-files.txt" ] && cp -p "$build/installed-files.txt" "$work/installed-files.before"
    system_installed=1
    make -s -C "$source_dir" install PREFIX=/usr BUILD="$build" >/dev/null || fail "make install PREFIX=/usr failed"
}
put_back_system_files() {
    [ -n "$system_installed" ] || return 0
    while IFS= read -r f; do
        rm -f "$f"
        [ -e "$work/saved$f" ] || [ -L "$work/saved$f" ] && cp -a "$work/saved$f" "$f"
    done <"$work/system-files"
    if [ -f "$work/installed-files.before" ]; then
        cp -p "$work/installed-files.before" "$build/installed-files.txt"
    else
        rm -f "$build/installed-files.txt"
    fi
    system_installed=""
}

# readme_road_of NAME: the lines of the README's block NAME
# (scripts/readme-road.sh).
readme_road_of() { readme_road "$source_dir/README.md" "$1"; }
# run_road NAME: the README's block NAME, run verbatim as the test user by
# a shell, as the user would paste it; false when it fails. A missing block
# fails the test.
run_road() {
    road=$(readme_road_of "$1")
    [ -n "$road" ] || fail "the README has no block \"road: $1\""
    as_user sh -e -c "$road"
}

# fail MESSAGE: ends the test (status 1) with MESSAGE, the state of each
# thread of the saver $pid when it still runs, and the end of each log the
# test keeps in $work.
fail() {
    echo "$test_name: FAILED: $*" >&2
    if [ -n "${pid:-}" ] && [ -d "/proc/$pid" ]; then
        for task in /proc/"$pid"/task/*; do
            echo "  $pid thread $(cat "$task/comm"): $(sed -n 's/^State:\t//p' "$task/status"), in $(cat "$task/wchan")" >&2
        done
    fi
    for log in "$work"/*.log; do
        [ -f "$log" ] && { echo "--- ${log##*/}:" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

# require_built PROGRAM...: each PROGRAM (a name in BUILD/bin, or a path) is
# built, else the test stops with status 2.
require_built() {
    for program in "$@"; do
        case "$program" in /*) ;; *) program="$build/bin/$program" ;; esac
        [ -x "$program" ] || { echo "$test_name: $program is not built" >&2; exit 2; }
    done
}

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
    exec 9>>"$system_lock"
    if ! flock -n 9; then
        echo "${0##*/}: waiting for $system_lock (another daemon test runs)"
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

# daemon_signalled LOG PID: true once the XScreenSaver daemon's graphics
# process (run with --verbose, logging to LOG) has logged that it kills the
# saver PID, or PID has ended. After a deactivation that process can sit
# on the daemon's SIGTERM until its own next timer (20 s and more), its
# handler run but its event loop asleep, the saver neither signalled nor
# without its window: a saver "still running" 10 s after the deactivation.
# A second SIGTERM ends that process at once and its window goes with it,
# which ends the saver as any withdrawn window does. So: 10 s, then that
# signal once more (said on standard output), then 10 s more; false when
# neither has happened.
daemon_signalled() {
    for round in 1 2; do
        for _ in $(seq 100); do
            grep -q "killing pid $2 " "$1" && return 0
            kill -0 "$2" 2>/dev/null || return 0
            sleep 0.1
        done
        [ "$round" = 2 ] && break
        for g in $(pgrep -u "$user" -f xscreensaver-gfx || true); do
            echo "${0##*/}: the daemon's graphics process $g has not acted on its SIGTERM in 10 s; sent again"
            kill -TERM "$g" 2>/dev/null || true
        done
    done
    return 1
}

# xscreensaver_answers SECONDS: true once the test user's XScreenSaver
# daemon answers a command, waited for up to SECONDS.
xscreensaver_answers() {
    for _ in $(seq "$(($1 * 5))"); do
        as_user xscreensaver-command -version >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    return 1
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

# no_decoder_left WHAT: fails when a picture decoder of texwarp
# (texwarp-decoder, which pgrep -x never takes for the saver) of the test
# user still runs a second after WHAT: none may outlive its saver.
no_decoder_left() {
    for _ in $(seq 20); do
        pgrep -u "$user" -x texwarp-decoder >/dev/null || return 0
        sleep 0.05
    done
    fail "a picture decoder is left after $1: $(pgrep -a -u "$user" -x texwarp-decoder | tr '\n' ' ')"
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
