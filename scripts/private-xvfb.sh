# Sourced by the scripts that need an X server of their own.
# start_private_xvfb WIDTHxHEIGHT [more Xvfb arguments]: starts Xvfb with GLX
# on a display number the server picks itself, exports DISPLAY and leaves the
# server's PID in $xvfb; the caller kills it when done, in its EXIT trap.
# A hang-up, interrupt or termination signal then ends the caller through
# that trap too: the shell would otherwise die without running it, and the
# server, with whatever the caller started on it, would run on for good.
start_private_xvfb() {
    size=$1
    shift
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    display_file=$(mktemp)
    Xvfb -displayfd 1 -screen 0 "${size}x24" +extension GLX -nolisten tcp "$@" \
        >"$display_file" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    DISPLAY=":$(head -n 1 "$display_file")"
    export DISPLAY
    rm -f "$display_file"
}
