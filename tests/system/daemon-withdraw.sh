#!/bin/sh
# make daemon-withdraw-test: the savers activated and deactivated again and
# again under the real XScreenSaver daemon, each saver on a private Xvfb as a
# user made for the run (the daemon will not launch savers as root); counts
# how each saver ended after deactivation (status 0, status 1, a signal, or
# still running after 5 s) and how many ends took more than a second.
# Usage: daemon-withdraw.sh BUILD_DIR ACTIVATIONS [SAVER...]   (run as root)
# Exits 1 when any end was not a prompt status 0. A saver's time to end is
# counted from the daemon's signal to it (daemon_signalled in daemon-lib.sh:
# the daemon's graphics process can sit on its own SIGTERM for seconds).
set -eu
build=$(cd "${1:?usage: daemon-withdraw.sh BUILD_DIR ACTIVATIONS [SAVER...]}" && pwd)
count=${2:-50}
shift 2 || shift $#
# shellcheck disable=SC2046 # one name a line
[ $# -gt 0 ] || set -- $(cat "$build/saver-programs")
[ "$(id -u)" -eq 0 ] || { echo "daemon-withdraw: run as root (it adds users)" >&2; exit 2; }
. "$(cd "$(dirname "$0")" && pwd)/daemon-lib.sh"
test_name=daemon-withdraw
daemon_packages xscreensaver
reaper="$build/install-check/orphan_reaper"
[ -x "$reaper" ] || { echo "daemon-withdraw: $reaper is not built" >&2; exit 2; }
work=$(mktemp -d /tmp/daemon-withdraw.XXXXXX)
chmod 755 "$work"
# Our programs as a package would put them, under a scratch prefix.
cmake --install "$build" --prefix "$work/usr" >/dev/null
chmod -R a+rX "$work/usr"
pids=""
cleanup() {
    set +e
    for p in $pids; do kill "$p" 2>/dev/null; done
    wait
    rm -rf "$work"
}
trap cleanup EXIT
exit_on_signals

# One saver: its own server, user and daemon; one line per activation on
# $work/SAVER.runs: "SAVER N end seconds", end = status0, status1, signal,
# running, or none (the daemon started no saver).
one_saver() {
    saver=$1
    user="zqwd$$$saver"
    user=$(echo "$user" | cut -c1-31)
    home="$work/$saver-home"
    log="$work/$saver.daemon.log"
    runs="$work/$saver.runs"
    : >"$runs"
    xvfb=""
    daemon=""
    # However this worker ends (its runs done, or the whole loop interrupted
    # and the worker signalled), its daemon, server and user go with it.
    end_saver() {
        set +e
        [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
        for p in $(pgrep -u "$user"); do kill -KILL "$p" 2>/dev/null; done
        sleep 0.5
        flock "$system_lock" userdel -r "$user" 2>/dev/null
        [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    }
    flock "$system_lock" useradd --home-dir "$home" --create-home --shell /bin/sh "$user"
    trap end_saver EXIT
    start_private_xvfb 1280x720 -ac -br
    user_path="$work/usr/libexec/xscreensaver:/usr/bin:/bin"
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
    # The daemon's graphics process signals the saver and exits at once; the
    # reaper adopts the orphaned saver and logs how it ended.
    reaped="$work/$saver.reaped"
    "$reaper" "$reaped" runuser -u "$user" -- env -i DISPLAY="$DISPLAY" HOME="$home" \
        PATH="$work/usr/libexec/xscreensaver:/usr/bin:/bin" xscreensaver --no-splash --verbose \
        >"$log" 2>&1 &
    daemon=$!
    xscreensaver_answers 30 || true  # a daemon that never came shows as runs with no saver
    n=0
    while [ "$n" -lt "$count" ]; do
        n=$((n + 1))
        # Process ids come round again: only what the reaper logs from now on
        # can be this run's saver.
        logged=$(wc -l <"$reaped")
        as_user xscreensaver-command -activate >/dev/null 2>&1 || true
        pid=$(saver_pid "$saver" 5)
        if [ -z "$pid" ]; then
            echo "$saver $n none 0" >>"$runs"
            as_user xscreensaver-command -deactivate >/dev/null 2>&1 || true
            sleep 1
            continue
        fi
        # Drawing for 0.5 to 3 s: start-up, first picture, steady frames.
        sleep "$(awk -v s="$(od -An -N2 -tu2 /dev/urandom)" 'BEGIN { printf "%.2f", 0.5 + (s % 250) / 100 }')"
        as_user xscreensaver-command -deactivate >/dev/null 2>&1 || true
        daemon_signalled "$log" "$pid" | sed "s/^/  $saver: /" >>"$work/nudges" || true
        before=$(date +%s.%N)
        end=running
        for _ in $(seq 250); do
            kill -0 "$pid" 2>/dev/null || { end=ended; break; }
            sleep 0.02
        done
        after=$(date +%s.%N)
        if [ "$end" = running ]; then
            # A rare hang leaves nothing else behind: its threads' stacks
            # go beside the build before the kill.
            if command -v gdb >/dev/null 2>&1; then
                gdb -p "$pid" -batch -ex 'thread apply all bt' </dev/null \
                    >"$build/daemon-withdraw-$saver-hung-$pid.txt" 2>&1 || true
            fi
            kill -KILL "$pid" 2>/dev/null || true
        else
            for _ in $(seq 50); do
                tail -n +"$((logged + 1))" "$reaped" | grep -q "^pid $pid " && break
                sleep 0.02
            done
            case "$(tail -n +"$((logged + 1))" "$reaped" | grep -m 1 "^pid $pid " || true)" in
                "pid $pid exit 0") end=status0 ;;
                "pid $pid exit 1") end=status1 ;;
                "pid $pid signal "*) end=signal ;;
                *) end=status_other ;;
            esac
        fi
        echo "$saver $n $end $(echo "$after - $before" | bc)" >>"$runs"
        sleep 0.3
    done
    as_user xscreensaver-command -exit >/dev/null 2>&1 || true
    sleep 1
}

for saver in "$@"; do
    [ -x "$build/bin/$saver" ] || { echo "daemon-withdraw: $build/bin/$saver is not built" >&2; exit 2; }
    one_saver "$saver" &
    pids="$pids $!"
done
wait
pids=""

status=0
printf '%-10s %6s %8s %8s %6s %7s %8s %5s %9s\n' saver runs status0 status1 other signal running slow slowest_s
for saver in "$@"; do
    awk -v saver="$saver" '
        { runs++; seen[$3]++; if ($4 > 1.0) slow++; if ($4 > slowest) slowest = $4 }
        END {
            other = seen["status_other"] + seen["none"]
            printf "%-10s %6d %8d %8d %6d %7d %8d %5d %9.2f\n", saver, runs, seen["status0"],
                seen["status1"], other, seen["signal"], seen["running"], slow, slowest
            exit !(runs == seen["status0"] && slow == 0)
        }' "$work/$saver.runs" || status=1
    # What the savers printed in the daemon's log (X errors, our own lines).
    grep -E "X Error|^$saver: |^ +(Major|Minor|Resource|Serial)|child pid .*(abnormally|terminated|died)" \
        "$work/$saver.daemon.log" | sed "s/^/  $saver log: /" | sort | uniq -c | sort -rn | head -n 12
    [ -n "${SAVERS_WITHDRAW_LOGS:-}" ] && cp "$work/$saver.runs" "$work/$saver.daemon.log" "$work/$saver.reaped" "$SAVERS_WITHDRAW_LOGS/"
done
cat "$work/nudges" 2>/dev/null || true
exit $status
