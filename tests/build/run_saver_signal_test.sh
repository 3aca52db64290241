#!/bin/sh
# make run without a display, its script ended by a signal (a time-out, a
# kill of its process id) while a saver draws on its private Xvfb: nothing it
# started may stay behind, neither the server nor the saver.
# Usage: run_saver_signal_test.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$1
build=$2
log=$(mktemp)
# A session of its own: its process group is the script and all it starts.
setsid env -u DISPLAY sh "$source_dir/scripts/run-saver.sh" "$build" texwarp '' >"$log" 2>&1 &
group=$!
fail() {
    left=$(ps -o pid,stat,etime,args -g "$group" 2>/dev/null)
    kill -KILL "-$group" 2>/dev/null
    echo "FAIL: $*"
    echo "$left"
    echo "--- run-saver's output:"
    cat "$log"
    rm -f "$log"
    exit 1
}
# texwarp is the first saver it runs.
started=""
for _ in $(seq 150); do
    pgrep -g "$group" -x texwarp >/dev/null && started=yes && break
    sleep 0.1
done
[ -n "$started" ] || fail "texwarp did not start within 15 s"
kill -TERM "$group"
for _ in $(seq 150); do
    pgrep -g "$group" >/dev/null || break
    sleep 0.1
done
pgrep -g "$group" >/dev/null && fail "left behind 15 s after SIGTERM to the script:"
echo "run-saver.sh and all it started ended after SIGTERM"
rm -f "$log"
