# Sourced by the tests that open a saver's settings in xscreensaver-settings
# (daemon-test.sh, tests/install/dialog_size_test.sh).
# settings_window: the id of the saver's own settings dialog once it is shown
# (the top-level "XScreenSaver: ... Settings" window that is transient for the
# main one, which has the same title), else nothing.
settings_window() {
    for w in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "XScreenSaver: .*Settings".*/\1/p'); do
        xprop -id "$w" WM_TRANSIENT_FOR | grep -q 'window id' || continue
        xwininfo -id "$w" | grep -q 'Map State: IsViewable' && echo "$w" && return
    done
    return 0
}
