#!/bin/sh
# make daemon-test: the README's road to the screen-saver daemon, followed the
# way a user takes it, with Debian's xscreensaver (installed if missing):
#  1. install the savers for the system (what `make install PREFIX=/usr` does);
#  2. as an ordinary user with a fresh home and no daemon running yet, run
#     zqsavers-xscreensaver-setup, start the daemon the way it says, run the
#     command again (it must change nothing);
#  3. for each saver: have the daemon run it (its place in the list the
#     command made), check the screen shows it, deactivate, check it ended
#     with status 0 and no error; then open xscreensaver-settings on it: it
#     must read our settings file, preview the saver in its window, open the
#     saver's settings (Alt+S, the "Settings..." button) in a window that fits
#     a 1024 x 768 screen, and on quitting end the preview cleanly.
# On a private Xvfb, holding the lock other checkouts' daemon tests take too;
# at the end the user and the installed files go and files that were there
# before are put back.
# Usage: daemon-test.sh BUILD_DIR [SAVER...]   (run as root; default: all three)
set -eu
. "$(cd "$(dirname "$0")" && pwd)/daemon-lib.sh"
. "$lib_dir/settings-window.sh"
system_test_start daemon-test "$@"
reaper="$build/install-check/orphan_reaper"
require_built "$reaper"

daemon=""
test_cleanup() {
    [ -n "$daemon" ] && as_user xscreensaver-command -exit >/dev/null 2>&1
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
}
# Other checkouts install into the same system directories for their daemon
# tests: one test at a time.
hold_system_lock
# xdotool: keys for the dialog; dbus-daemon: the dialog's session bus.
daemon_packages xscreensaver xdotool dbus-daemon
configdir=/usr/share/xscreensaver/config
max_dialog_height=700

width=800
height=600
user_path=/usr/local/bin:/usr/bin:/bin

# 1. Install with `make install PREFIX=/usr`; files already there (a
# package of the savers, say) are kept aside and put back at the end.
install_system_wide

make_test_user
start_private_xvfb "${width}x${height}" -ac -br 9>&-

# 2. The set-up command as the README has it, no daemon running: it makes
# ~/.xscreensaver and says how to start the daemon; the daemon is started so.
run_road xscreensaver-setup >"$work/setup.log" 2>&1 || fail "zqsavers-xscreensaver-setup ended with an error"
cat "$work/setup.log"
[ -f "$home/.xscreensaver" ] || fail "zqsavers-xscreensaver-setup made no ~/.xscreensaver"
start_command="xscreensaver --no-splash"
grep -q "^ *$start_command &\$" "$work/setup.log" || fail "zqsavers-xscreensaver-setup did not say how to start the daemon"
if grep -i 'warning' "$work/setup.log"; then
    fail "zqsavers-xscreensaver-setup warned (lines above)"
fi

# The reaper adopts a saver once the daemon's graphics process, its parent,
# has gone, and logs how it ended.
# shellcheck disable=SC2086 # the command as the set-up command printed it
"$reaper" "$work/reaped.log" runuser -u "$user" -- env -i DISPLAY="$DISPLAY" HOME="$home" \
    PATH=/usr/local/bin:/usr/bin:/bin $start_command --verbose >"$work/daemon.log" 2>&1 9>&- &
daemon=$!
xscreensaver_answers 30 || fail "the daemon did not start"

# Run again, daemon running: nothing to change.
cp "$home/.xscreensaver" "$work/made"
as_user zqsavers-xscreensaver-setup >"$work/setup.log" 2>&1 || fail "zqsavers-xscreensaver-setup ended with an error the second time"
grep -q 'nothing changed' "$work/setup.log" || fail "the second run did not leave the list alone"
cmp -s "$work/made" "$home/.xscreensaver" || fail "the second run changed ~/.xscreensaver"
ls "$home"/.xscreensaver.before-zqsavers-* >/dev/null 2>&1 && fail "the second run made a backup"

# place_in_list SAVER: SAVER's number in the list (the first is 1), as
# xscreensaver-command -select counts.
place_in_list() {
    sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$home/.xscreensaver" | grep '^programs:' | tail -n 1 |
        sed -e 's/^programs:[[:space:]]*//' -e 's/\\n/\n/g' | grep -v '^[[:space:]]*$' |
        grep -n -E "^[[:space:]]*(-[[:space:]]*)?([A-Za-z0-9_-]+:[[:space:]]*)?$1([[:space:]]|\$)" |
        head -n 1 | cut -d: -f1
}

# shows_saver SAVER IMAGE [LATER_IMAGE]: whether the screen shot(s) show
# SAVER's picture rather than black. texwarp and feedback fill the screen:
# every part of a 4x4 grid has something in it (lit pixels, or shades that
# vary; texwarp's pictures can have long dark stretches). orbitrail draws
# lines on black: at least 1% of the pixels lit, in at least 4 parts of the
# grid between the two shots, and a second later at least 0.5% of the
# pixels changed.
shows_saver() {
    case "$1" in
        orbitrail)
            lit=$(convert "$2" -colorspace gray -threshold 8% -format '%[fx:mean]' info:)
            parts=$(convert "$2" "$3" -compose lighten -composite -colorspace gray -threshold 8% \
                -crop 4x4@ +repage -format '%[fx:mean>0.001] ' info: | tr ' ' '\n' | grep -c 1 || true)
            moved=$(convert "$2" "$3" -compose difference -composite -colorspace gray -threshold 8% \
                -format '%[fx:mean]' info:)
            look="lit $lit, parts lit $parts of 16, changed $moved"
            echo "$lit $parts $moved" | awk '{ exit !($1 >= 0.01 && $2 >= 4 && $3 >= 0.005) }'
            ;;
        *)
            tiles=$(convert "$2" -colorspace gray -crop 4x4@ +repage \
                -format '%[fx:mean]/%[fx:standard_deviation]/%[fx:maxima] ' info:)
            look="per part mean/deviation/brightest: $tiles"
            for t in $tiles; do
                echo "$t" | awk -F/ '{ exit !($1 > 0.02 || $2 > 0.01 || $3 > 0.1) }' || return 1
            done
            ;;
    esac
}

# shoot WINDOW PREFIX: two shots of WINDOW a second apart, PREFIX-1.png and
# PREFIX-2.png.
shoot() {
    import -window "$1" "$2-1.png" || return 1
    sleep 1
    import -window "$1" "$2-2.png"
}

# 3a. Each saver under the daemon, by the number the set-up command printed
# (texwarp by the README's own line).
for saver in $savers; do
    n=$(place_in_list "$saver")
    [ -n "$n" ] || fail "$saver is not in the list of ~/.xscreensaver"
    printed=$(sed -n "s/.*xscreensaver-command .*-select \([0-9]*\) ($saver).*/\1/p" "$work/setup.log")
    [ "$printed" = "$n" ] || fail "the set-up command printed ${printed:-no} number for $saver; it is number $n of the list"
    if [ "$saver" = texwarp ]; then
        run_road xscreensaver-try >/dev/null || fail "the README's $(readme_road_of xscreensaver-try)"
    else
        as_user xscreensaver-command -select "$n" >/dev/null || fail "xscreensaver-command -select $n"
    fi
    pid=$(saver_pid "$saver" 20)
    [ -n "$pid" ] || fail "the daemon did not start $saver (number $n of the list)"
    sleep 4  # past the fade
    kill -0 "$pid" 2>/dev/null || fail "$saver (pid $pid) ended while the saver was active"
    shoot root "$work/active" || fail "no screen shot"
    shows_saver "$saver" "$work/active-1.png" "$work/active-2.png" ||
        fail "the screen does not show $saver ($look)"
    echo "daemon-test: $saver active as pid $pid; $look"
    [ -n "${SAVERS_DAEMON_SHOT:-}" ] && cp "$work/active-1.png" "${SAVERS_DAEMON_SHOT%.png}-$saver.png"

    as_user xscreensaver-command -deactivate >/dev/null || fail "xscreensaver-command -deactivate"
    # The saver's time to end counts from the daemon's signal to it.
    daemon_signalled "$work/daemon.log" "$pid" ||
        fail "the daemon's graphics process did not signal $saver (pid $pid) within 20 s of the deactivation"
    ended=""
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || { ended=1; break; }
        sleep 0.1
    done
    if [ -z "$ended" ]; then
        for task in /proc/"$pid"/task/*; do
            echo "  thread $(cat "$task/comm"): $(sed -n 's/^State:\t//p' "$task/status"), in $(cat "$task/wchan")" >&2
        done
        # The stacks say where it waits (gdb, where installed), and the
        # daemon's graphics process, which is to signal the saver and take
        # its window away, says whether it has done so yet.
        for g in $(pgrep -u "$user" -f xscreensaver-gfx || true); do
            echo "  the daemon's graphics process $g: $(sed -n 's/^State:\t//p' "/proc/$g/status"), in $(cat "/proc/$g/wchan")" >&2
        done
        if command -v gdb >/dev/null 2>&1; then
            for p in "$pid" $(pgrep -u "$user" -f xscreensaver-gfx || true); do
                gdb -p "$p" -batch -ex 'thread apply all bt' </dev/null 2>&1 | grep -E '^(Thread|#)' >&2 || true
            done
        fi
        fail "$saver (pid $pid) still runs 10 s after the daemon signalled it"
    fi
    no_decoder_left "the end of $saver"
    for _ in $(seq 30); do
        grep -q "^pid $pid " "$work/reaped.log" && break
        sleep 0.1
    done
    end=$(grep "^pid $pid " "$work/reaped.log" || true)
    [ "$end" = "pid $pid exit 0" ] || fail "$saver did not end with status 0 (${end:-not reaped})"
    # The daemon reports a saver that failed or crashed; ours prints its own
    # messages prefixed with its name.
    if grep -E "pid $pid.*(exited abnormally|crashed|dumped|signal)|$saver: |using .* instead" "$work/daemon.log" >&2; then
        fail "$saver ended with an error (lines above)"
    fi
    echo "daemon-test: $saver ran under xscreensaver, showed its picture and ended cleanly on deactivation"
done

# 3b. The settings dialog on each saver: the daemon ran it last, so the
# dialog opens on it. (Should it open on one of the daemon's own savers, the
# test stops at once.)
sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$home/.xscreensaver" | grep '^programs:' | tail -n 1 |
    sed -e 's/^programs:[[:space:]]*//' -e 's/\\n/\n/g' |
    sed -E -e 's/^[[:space:]]*-?[[:space:]]*([A-Za-z0-9_-]+:)?[[:space:]]*//' -e 's/[[:space:]].*//' |
    grep -v -x -F -e '' -f "$build/saver-programs" >"$work/others"
for saver in $savers; do
    n=$(place_in_list "$saver")
    as_user xscreensaver-command -select "$n" >/dev/null || fail "xscreensaver-command -select $n"
    for _ in $(seq 100); do
        pgrep -u "$user" -x "$saver" >/dev/null && break
        sleep 0.2
    done
    as_user xscreensaver-command -deactivate >/dev/null || fail "xscreensaver-command -deactivate"
    for _ in $(seq 100); do
        pgrep -u "$user" -x "$saver" >/dev/null || break
        sleep 0.1
    done
    as_user dbus-run-session -- xscreensaver-settings --debug >"$work/settings.log" 2>&1 &
    settings=$!
    preview=""
    for _ in $(seq 100); do
        preview=$(pgrep -n -u "$user" -x "$saver" || true)
        [ -n "$preview" ] && break
        other=$(ps -u "$user" -o comm= | grep -x -F -f "$work/others" || true)
        [ -z "$other" ] || fail "the settings dialog opened on $other, not on $saver"
        sleep 0.2
    done
    [ -n "$preview" ] || fail "the settings dialog started no preview of $saver"
    sleep 3
    kill -0 "$preview" 2>/dev/null || fail "the preview (pid $preview) ended by itself"
    command=$(tr '\0' ' ' <"/proc/$preview/cmdline")
    handed=$(tr '\0' '\n' <"/proc/$preview/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
    echo "daemon-test: preview: $command with XSCREENSAVER_WINDOW=$handed"
    case "$command" in *"--root"*"--window-id 0x"*) ;; *) fail "the preview's command line is not \"--root --window-id 0x...\"" ;; esac
    [ -n "$handed" ] || fail "the preview has no XSCREENSAVER_WINDOW"
    grep -q "reading $configdir/$saver.xml" "$work/settings.log" || fail "the dialog did not read $saver.xml"
    if grep "$saver.xml" "$work/settings.log" | grep -v "reading $configdir/$saver.xml" >&2; then
        fail "the dialog complained about $saver.xml (lines above)"
    fi
    shoot "$handed" "$work/preview" || fail "no picture of the preview window $handed"
    shows_saver "$saver" "$work/preview-1.png" "$work/preview-2.png" ||
        fail "the preview does not show $saver ($look)"
    echo "daemon-test: preview of $saver: $look"

    # The saver's settings, as its "Settings..." button (Alt+S) opens them.
    main=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "XScreenSaver: .*Settings".*/\1/p' |
        while read -r w; do xprop -id "$w" WM_TRANSIENT_FOR | grep -q 'window id' || echo "$w"; done | head -n 1)
    [ -n "$main" ] || fail "the settings dialog's window is not there"
    xdotool windowfocus --sync "$main" key alt+s
    window=""
    for _ in $(seq 50); do
        window=$(settings_window)
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || fail "Alt+S opened no settings for $saver"
    sleep 1
    size=$(xwininfo -id "$window" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w " " h }')
    echo "daemon-test: $saver's settings: ${size% *} x ${size#* } pixels"
    [ "${size#* }" -le "$max_dialog_height" ] || fail "$saver's settings are ${size#* } pixels tall, more than $max_dialog_height"
    xdotool windowfocus --sync "$window" key Escape
    for _ in $(seq 50); do
        [ -z "$(settings_window)" ] && break
        sleep 0.1
    done

    # Quitting the dialog (its Ctrl+Q) ends the preview: SIGTERM, then it waits.
    xdotool windowfocus --sync "$main" key ctrl+q
    ended=""
    for _ in $(seq 50); do
        kill -0 "$preview" 2>/dev/null || { ended=1; break; }
        sleep 0.1
    done
    [ -n "$ended" ] || fail "the preview (pid $preview) still runs 5 s after the dialog quit"
    no_decoder_left "the end of the preview"
    wait "$settings" 2>/dev/null || true
    grep -q "killed pid $preview" "$work/settings.log" || fail "the dialog did not end the preview itself"
    if grep -E "X Error|$saver: |using .* instead|pid $preview.*(abnormally|crashed|signal)" "$work/settings.log" >&2; then
        fail "the preview printed diagnostics or ended badly (lines above)"
    fi
    [ -n "${SAVERS_DAEMON_LOG:-}" ] && cat "$work/daemon.log" "$work/settings.log" >>"$SAVERS_DAEMON_LOG"
    echo "daemon-test: the settings dialog read $saver.xml, previewed $saver, opened its settings and ended the preview cleanly"
done
# 4. The way out, as the README has it: the entries go, the daemon is
# restarted and lists none of ours.
run_road xscreensaver-remove >"$work/setup.log" 2>&1 || fail "zqsavers-xscreensaver-setup --remove ended with an error"
cat "$work/setup.log"
for saver in $all_savers; do
    [ -z "$(place_in_list "$saver")" ] || fail "--remove left $saver in the list"
done
grep -q 'restarted xscreensaver' "$work/setup.log" || fail "--remove did not restart the running daemon"
# The restart executes the daemon anew: it answers once it is up again.
xscreensaver_answers 30 || fail "the daemon does not answer within 30 s of the restart after --remove"
echo "daemon-test: passed for" $savers
