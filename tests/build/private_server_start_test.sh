#!/bin/sh
# make run's script (scripts/run-saver.sh) without a display, on a stand-in X
# server and stand-in savers, so that no real server is needed:
#  - a server that ends at once is reported in one line with what it said,
#    and the script ends (status 1) without running a saver;
#  - a signal while the server is still starting leaves no server behind;
#  - the words of ARGS reach the saver as they are, never expanded as
#    patterns ("--images DIR/*" stays two words);
#  - with a Wayland compositor that answers (a stand-in socket), the saver
#    is run at once, natively, and no server is started; a socket left where
#    none answers is no compositor: the private server is started.
# Usage: private_server_start_test.sh SOURCE_DIR
set -u
run_saver="$1/scripts/run-saver.sh"
work=$(mktemp -d)
compositor=""
trap 'rm -rf "$work"; [ -n "$compositor" ] && kill "$compositor" 2>/dev/null' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# The stand-ins: Xvfb does what STANDIN_XVFB says; each saver writes its
# arguments, one a line, to $work/args.
mkdir -p "$work/path" "$work/build/bin" "$work/pictures"
cat >"$work/path/Xvfb" <<'EOF'
#!/bin/sh
echo $$ >"$STANDIN_DIR/xvfb.pid"
case "$STANDIN_XVFB" in
    fails) echo "(EE) no screens found" >&2; exit 1 ;;
    hangs) exec sleep 600 ;;
    starts) echo 99; exec sleep 600 ;;
esac
EOF
for saver in texwarp feedback orbitrail; do
    printf '#!/bin/sh\nfor a; do echo "$a"; done >>"%s/args"\n' "$work" >"$work/build/bin/$saver"
    echo "$saver" >>"$work/build/saver-programs"
done
chmod +x "$work/path/Xvfb" "$work/build/bin/"*
touch "$work/pictures/a.png" "$work/pictures/b.png"

# start_run XVFB ARGS [WAYLAND_DISPLAY]: run-saver.sh on the stand-ins, in
# the background (its pid in $run), output in $work/out; no X display, and
# no Wayland socket but the one named, in a runtime directory of its own.
mkdir -p "$work/runtime"
start_run() {
    rm -f "$work/xvfb.pid" "$work/args"
    env -u DISPLAY -u WAYLAND_DISPLAY ${3:+WAYLAND_DISPLAY="$3"} XDG_RUNTIME_DIR="$work/runtime" \
        PATH="$work/path:$PATH" STANDIN_DIR="$work" STANDIN_XVFB="$1" \
        sh "$run_saver" "$work/build" texwarp "$2" >"$work/out" 2>&1 &
    run=$!
}
# wait_gone PID [SECONDS]: true when PID has ended within SECONDS (10).
wait_gone() {
    for _ in $(seq "$((${2:-10} * 10))"); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

case="a server that does not come up"
start_run fails ""
wait_gone "$run" || fail "run-saver.sh still runs 10 s after the server ended"
wait "$run"
status=$?
[ "$status" -eq 1 ] || fail "status $status, not 1"
grep -q "private X server .* did not start: (EE) no screens found" "$work/out" ||
    fail "the failure is not reported with the server's words: $(cat "$work/out")"
[ -e "$work/args" ] && fail "a saver was run without a server"

case="a signal while the server starts"
start_run hangs ""
for _ in $(seq 100); do
    [ -s "$work/xvfb.pid" ] && break
    sleep 0.1
done
server=$(cat "$work/xvfb.pid" 2>/dev/null)
if [ -z "$server" ]; then
    fail "the stand-in server was not started"
else
    kill -TERM "$run"
    wait_gone "$run" || fail "run-saver.sh still runs 10 s after SIGTERM"
    wait_gone "$server" || { fail "the server (pid $server) outlived the script"; kill "$server"; }
fi

case="ARGS with a pattern"
start_run starts "--images $work/pictures/* --maxfps 5"
# Each saver's turn lasts 4 s.
wait_gone "$run" 30 || { fail "run-saver.sh did not end"; kill "$run"; }
expected="--images
$work/pictures/*
--maxfps
5"
[ "$(cat "$work/args" 2>/dev/null)" = "$expected" ] ||
    fail "the saver got: $(tr '\n' ' ' <"$work/args" 2>/dev/null)"
server=$(cat "$work/xvfb.pid" 2>/dev/null)
[ -n "$server" ] && ! wait_gone "$server" && { fail "the server outlived the script"; kill "$server"; }

case="a Wayland compositor that answers"
perl -MIO::Socket::UNIX -e 'my $s = IO::Socket::UNIX->new(Local => $ARGV[0], Listen => 1) or die "$!\n"; sleep 600' \
    "$work/runtime/wayland-standin" &
compositor=$!
for _ in $(seq 100); do
    [ -S "$work/runtime/wayland-standin" ] && break
    sleep 0.1
done
start_run fails "--maxfps 5" wayland-standin
wait_gone "$run" || { fail "run-saver.sh did not end"; kill "$run"; }
wait "$run"
status=$?
[ "$status" -eq 0 ] || fail "status $status, not 0: $(cat "$work/out")"
[ "$(cat "$work/args" 2>/dev/null)" = "--maxfps
5" ] || fail "the saver was not run with ARGS: $(cat "$work/out")"
[ -e "$work/xvfb.pid" ] && fail "a private server was started beside the compositor"
grep -q "No display" "$work/out" && fail "said: $(cat "$work/out")"
kill "$compositor"
wait "$compositor" 2>/dev/null

case="a socket where no compositor answers"
start_run fails "" wayland-standin
wait_gone "$run" || { fail "run-saver.sh did not end"; kill "$run"; }
wait "$run"
status=$?
[ -e "$work/xvfb.pid" ] || fail "no private server was started: $(cat "$work/out")"
[ "$status" -eq 1 ] || fail "status $status, not the failed server's 1"

[ "$failures" -eq 0 ] || exit 1
echo "run-saver.sh: a failed server start ends it, a signal during the start leaves no server, ARGS are not expanded, a Wayland compositor that answers is used and a dead socket is not"
