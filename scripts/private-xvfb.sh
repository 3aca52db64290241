# Sourced by the scripts that need an X server of their own.
# start_private_xvfb WIDTHxHEIGHT [more Xvfb arguments]: starts Xvfb with GLX
# on a display number the server picks itself, exports DISPLAY and leaves the
# server's PID in $xvfb; the caller kills it when done, in its EXIT trap,
# which it sets before calling this (a signal during the start then still
# finds the server to kill). A server that does not come up is reported in
# one line, with what it said, and ends the script (status 1): a caller would
# otherwise go on with DISPLAY set to nothing.
# A hang-up, interrupt or termination signal ends the caller through its EXIT
# trap: the shell would otherwise die without running it, and the server,
# with whatever the caller started on it, would run on for good.
private_xvfb_start_s=30  # seconds a loaded machine may take to bring it up

exit_on_signals() {
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

start_private_xvfb() {
    size=$1
    shift
    # What the server says while it starts goes to a folder that a signal
    # meanwhile takes away too.
    xvfb_start_dir=""
    trap '[ -n "$xvfb_start_dir" ] && rm -rf "$xvfb_start_dir"; exit 129' HUP
    trap '[ -n "$xvfb_start_dir" ] && rm -rf "$xvfb_start_dir"; exit 130' INT
    trap '[ -n "$xvfb_start_dir" ] && rm -rf "$xvfb_start_dir"; exit 143' TERM
    xvfb_start_dir=$(mktemp -d -t private-xvfb.XXXXXX)
    display_file=$xvfb_start_dir/display
    xvfb_log=$xvfb_start_dir/log
    Xvfb -displayfd 1 -screen 0 "${size}x24" +extension GLX -nolisten tcp "$@" \
        >"$display_file" 2>"$xvfb_log" &
    xvfb=$!
    for _ in $(seq "$((private_xvfb_start_s * 10))"); do
        [ -s "$display_file" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    display=$(head -n 1 "$display_file")
    said=$(grep -v '^$' "$xvfb_log" | tail -n 3 | tr '\n' ' ')
    rm -rf "$xvfb_start_dir"
    xvfb_start_dir=""
    exit_on_signals
    if [ -z "$display" ]; then
        echo "${0##*/}: the private X server (Xvfb, ${size}) did not start: $said" >&2
        exit 1
    fi
    DISPLAY=":$display"
    export DISPLAY
    # The savers started from here draw on this server, not on the compositor
    # of a Wayland session that runs the script.
    unset WAYLAND_DISPLAY
}
