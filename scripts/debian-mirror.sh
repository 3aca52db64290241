# Sourced by the scripts that make a Debian 12 root (check-package-chroot.sh,
# check-piuparts.sh, check-autopkgtest.sh).
# debian_mirror: the mirror this machine's apt uses, so that the root gets the
# same packages; nothing when none is found (the tool's own default then).
debian_mirror() {
    mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
    [ -n "$mirror" ] || mirror=$(sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) bookworm .*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n 1)
    echo "$mirror"
}
