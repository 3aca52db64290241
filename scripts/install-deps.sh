#!/bin/sh
# Installs the Debian packages that building, running and testing the savers need;
# with the argument `package`, `package-chroot`, `package-piuparts`,
# `package-autopkgtest`, `test-i386` or `wayland-test`, also those that make
# target uses (test-i386 adds the i386 architecture to dpkg for its multiarch
# packages; KWin, large, only for the last).
# As root (or with sudo) it installs what is missing; otherwise it prints the command.
set -eu

PACKAGES="build-essential cmake pkg-config git make
libx11-dev libxext-dev libxtst-dev
libgl-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libepoxy-dev
libwayland-dev wayland-protocols libxkbcommon-dev libegl1
libmagickwand-6.q16-dev libseccomp-dev zlib1g-dev libjpeg-dev
libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth x11-utils imagemagick desktop-file-utils libxdamage-dev
dpkg-dev file groff-base man-db libxml2-utils procps strace
xscreensaver dbus-daemon webp
clang libclang-rt-14-dev llvm
sway swaybg grim swayidle swaylock wtype wev mutter"
case "${1:-}" in
    package) PACKAGES="$PACKAGES debhelper lintian apt-file" ;;
    package-chroot) PACKAGES="$PACKAGES debootstrap" ;;
    package-piuparts) PACKAGES="$PACKAGES piuparts debootstrap" ;;
    package-autopkgtest) PACKAGES="$PACKAGES autopkgtest debootstrap uidmap" ;;
    # (The decoder alone, against the run-time libraries: the -dev packages of
    # the image library cannot be installed for two architectures at once.)
    test-i386) PACKAGES="$PACKAGES g++-i686-linux-gnu libmagickwand-6.q16-6:i386 libmagickcore-6-arch-config:i386 libseccomp-dev:i386" ;;
    wayland-test) PACKAGES="$PACKAGES kwin-wayland dbus-bin" ;;
esac

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0
add_i386=false
if [ "${1:-}" = test-i386 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    add_i386=true
fi

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo"
else
    echo "Some packages are missing. Run this, then try again:" >&2
    echo "  $($add_i386 && echo 'sudo dpkg --add-architecture i386 && ')sudo apt-get update && sudo apt-get install -y$missing" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
$add_i386 && $SUDO dpkg --add-architecture i386
# (Others may be using apt on the same machine: wait for its lock.)
$SUDO apt-get -o DPkg::Lock::Timeout=300 update -q
$SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends $missing
