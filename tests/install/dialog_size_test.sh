#!/bin/sh
# Each saver's settings dialog, as xscreensaver-settings shows it from our
# settings file, must fit a 1024 x 768 screen with room for a panel: at most
# 700 pixels tall and 1024 wide. Measured on a private 1024 x 768 Xvfb, with a
# home whose ~/.xscreensaver lists only that saver; the dialog reads the file
# from the source tree and its "Settings..." button is pressed by the
# preloaded shim (tests/install/settings_dialog_shim.c).
# Usage: dialog_size_test.sh SOURCE_DIR SHIM SAVER...
set -u
source_dir=$1
shim=$2
shift 2
max_height=700
max_width=1024
command -v xscreensaver-settings >/dev/null 2>&1 ||
    { echo "FAIL: xscreensaver-settings is missing (scripts/install-deps.sh installs xscreensaver)"; exit 1; }
[ -f "$shim" ] || { echo "FAIL: $shim is not built"; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
xvfb=""
dialog=""
cleanup() {
    [ -n "$dialog" ] && kill "$dialog" 2>/dev/null && wait "$session" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
. "$source_dir/scripts/private-xvfb.sh"
. "$source_dir/tests/system/settings-window.sh"
start_private_xvfb 1024x768
failures=0

# open_dialog: starts the dialog on $home (the saver's), waits for its
# settings window and leaves the window's settled size in $size (empty when
# the dialog did not come up) and the dialog's log in $log.
open_dialog() {
    log="$work/$saver.log"
    # A session bus of its own: the dialog is a unique application, and a
    # second one on a shared bus would hand over to the first.
    env -i DISPLAY="$DISPLAY" HOME="$home" PATH=/usr/bin:/bin dbus-run-session -- \
        env LD_PRELOAD="$shim" SAVERS_CONFIG_DIR="$source_dir/config" SAVERS_OPEN_SETTINGS=1 \
        sh -c 'echo $$ >"$1"; exec xscreensaver-settings --debug' sh "$work/pid" >"$log" 2>&1 &
    session=$!
    for _ in $(seq 50); do
        [ -s "$work/pid" ] && break
        sleep 0.1
    done
    dialog=$(cat "$work/pid")
    rm -f "$work/pid"
    window=""
    for _ in $(seq 150); do
        window=$(settings_window)
        [ -n "$window" ] && break
        kill -0 "$dialog" 2>/dev/null || break  # it gave up without a window
        sleep 0.2
    done
    size=""
    if [ -n "$window" ]; then
        # The size once GTK has stopped adjusting it.
        previous=""
        for _ in $(seq 20); do
            size=$(xwininfo -id "$window" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w " " h }')
            [ "$size" = "$previous" ] && break
            previous=$size
            sleep 0.3
        done
    fi
    kill "$dialog" 2>/dev/null
    wait "$session" 2>/dev/null
    dialog=""
}


for saver in "$@"; do
    home="$work/home-$saver"
    mkdir -p "$home"
    printf 'mode:\t\tone\nselected:\t0\nsplash:\t\tFalse\nprograms:\tGL: %s --root \\n\n' "$saver" >"$home/.xscreensaver"
    # The dialog is a whole desktop program started cold: on a loaded machine
    # it now and then fails to come up at all (once: "cannot open display"
    # on a server that other clients reached before and after). Such a start
    # is tried again; what is measured once it is up is checked as it is.
    for attempt in 1 2 3; do
        open_dialog
        [ -n "$size" ] && break
        echo "dialog-size: $saver: the dialog did not come up (attempt $attempt); its log:"
        tail -n 5 "$log"
    done
    if [ -z "$size" ]; then
        echo "FAIL: $saver: the settings dialog did not open; its log:"
        tail -n 20 "$log"
        failures=$((failures + 1))
        continue
    fi
    width=${size% *}
    height=${size#* }
    echo "dialog-size: $saver: ${width} x ${height} pixels"
    grep -q "reading /usr/share/xscreensaver/config/$saver.xml" "$log" ||
        { echo "FAIL: $saver: the dialog did not read $saver.xml, so the size is not our dialog's"; failures=$((failures + 1)); }
    # What the dialog says about our file: its lines that name the file
    # followed by a colon (its own complaints and the XML parser's errors)
    # and its warnings that name the saver (a switch of the command line it
    # cannot match). Other programs of the session (a desktop portal, say)
    # print warnings of their own, which say nothing about the file.
    if grep -E "/$saver\.xml:|WARNING: $saver:" "$log"; then
        echo "FAIL: $saver: the dialog complained about $saver.xml (lines above)"
        failures=$((failures + 1))
    fi
    if [ "$height" -gt "$max_height" ] || [ "$width" -gt "$max_width" ]; then
        echo "FAIL: $saver: the dialog is ${width} x ${height}, more than ${max_width} x ${max_height}"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ]
