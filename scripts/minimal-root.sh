# Sourced by the scripts that make a minimal Debian 12 root of their own
# (check-package-chroot.sh, check-autopkgtest.sh); needs debian-mirror.sh
# sourced first.
# make_minimal_root ROOT LOG: debootstrap's minbase of bookworm into ROOT, from
# the mirror this machine uses, with this machine's apt sources; its output
# goes to LOG, whose last lines are shown when it fails. False on failure.
make_minimal_root() {
    mirror=$(debian_mirror)
    # shellcheck disable=SC2086 # no mirror: debootstrap's own default
    if ! debootstrap --variant=minbase bookworm "$1" $mirror >"$2" 2>&1; then
        tail -n 20 "$2" >&2
        return 1
    fi
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        cp /etc/apt/sources.list.d/debian.sources "$1/etc/apt/sources.list.d/"
        rm -f "$1/etc/apt/sources.list"
    fi
}

# remove_minimal_root ROOT: debootstrap (and a chroot's work) mounts /proc
# and /sys in the root: whatever is still mounted there goes first, and rm
# stays on this file system.
remove_minimal_root() {
    if [ -d "$1" ]; then
        abs=$(cd "$1" && pwd -P)
        awk -v r="$abs/" 'index($2 "/", r) == 1 { print $2 }' /proc/mounts | sort -r |
            while read -r m; do umount -l "$m" || true; done
        rm -rf --one-file-system "$1"
    fi
}
