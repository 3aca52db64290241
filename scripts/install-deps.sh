#!/bin/sh
# Installs the Debian packages that building, running and testing the savers need;
# with the argument `package`, `package-chroot`, `package-piuparts` or
# `wayland-test`, also those that make target uses (KWin, large, only for the
# last).
# As root (or with sudo) it installs what is missing; otherwise it prints the command.
set -eu

PACKAGES="build-essential cmake pkg-config git make
libx11-dev libxext-dev libxtst-dev
libgl-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libepoxy-dev
libwayland-dev wayland-protocols libxkbcommon-dev libegl1
libmagickwand-6.q16-dev libseccomp-dev zlib1g-dev libjpeg-dev
libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth x11-utils imagemagick desktop-file-utils libxdamage-dev
dpkg-dev file groff-base man-db libxml2-utils procps
xscreensaver dbus-daemon webp
clang libclang-rt-14-dev llvm
libwayland-dev wayland-protocols libxkbcommon-dev
sway swaybg grim swayidle swaylock wtype mutter"
case "${1:-}" in
    package) PACKAGES="$PACKAGES debhelper lintian" ;;
    package-chroot) PACKAGES="$PACKAGES debootstrap" ;;
    package-piuparts) PACKAGES="$PACKAGES piuparts debootstrap" ;;
    wayland-test) PACKAGES="$PACKAGES kwin-wayland dbus-bin" ;;
esac

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo"
else
    echo "Some packages are missing. Run this, then try again:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends $missing
