# Sourced by the tests that run the README's commands as a user types them
# (tests/system/daemon-lib.sh, check-package.sh).
# readme_road README NAME: the commands of README's block marked
# "<!-- road: NAME -->", one a line, the block's indentation taken off.
readme_road() {
    awk -v mark="<!-- road: $2 -->" '
        { text = $0; sub(/^[ \t]+/, "", text) }
        text == mark { on = 1; next }
        on && !started && /^$/ { next }
        on && /^[ \t]/ {
            if (!started) { started = 1; match($0, /^[ \t]+/); indent = RLENGTH }
            print substr($0, indent + 1)
            next
        }
        on && started { exit }
    ' "$1"
}
