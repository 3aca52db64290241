#!/bin/sh
# What the pages say of the build holds: README's packager paragraph names
# the libraries and protocols of debian/control's Build-Depends (besides cmake
# and pkgconf, which it names in words), README's account of what
# scripts/install-deps.sh installs covers every package the script lists
# (each listed once) and names nothing it does not, and tests/README.md names
# every folder under tests/ but the subsystems' unit tests.
# Usage: pages_test.sh SOURCE_DIR
set -u
source=$1
status=0
fail() { echo "pages_test: $*" >&2; status=1; }

# ---- the packager paragraph ----
build_depends=$(sed -n '/^Build-Depends:/,/^[A-Z][A-Za-z-]*:/p' "$source/debian/control" |
    sed -e '/^Build-Depends:/s/^Build-Depends://' -e '/^[A-Z][A-Za-z-]*:/d' |
    tr ',' '\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | grep . |
    grep -v -x -e 'debhelper-compat' -e 'cmake' -e 'pkgconf' | LC_ALL=C sort)
[ -n "$build_depends" ] || fail "no Build-Depends in debian/control"
paragraph=$(sed -n '/^With CMake directly, a packager/,/^$/p' "$source/README.md")
[ -n "$paragraph" ] || fail "README.md has no packager paragraph (\"With CMake directly, a packager...\")"
named=$(echo "$paragraph" | grep -o '`[a-z0-9][a-z0-9.+-]*`' | tr -d '`' |
    grep -v -x -e 'cmake' -e 'pkgconf' | LC_ALL=C sort -u)
[ "$named" = "$build_depends" ] ||
    fail "README.md's packager paragraph names $(echo $named), debian/control's Build-Depends $(echo $build_depends)"

# ---- what install-deps.sh installs ----
listed=$(sed -n '/^PACKAGES="/,/"$/p' "$source/scripts/install-deps.sh" | tr -d '"' |
    sed 's/^PACKAGES=//' | tr ' ' '\n' | grep .)
[ -n "$listed" ] || fail "no PACKAGES list in scripts/install-deps.sh"
twice=$(echo "$listed" | LC_ALL=C sort | uniq -d)
[ -z "$twice" ] || fail "scripts/install-deps.sh lists twice: $(echo $twice)"
account=$(sed -n '/^Both start with `scripts\/install-deps.sh`/,/^$/p' "$source/README.md" | tr '\n' ' ')
[ -n "$account" ] || fail "README.md does not say what scripts/install-deps.sh installs"
# What the README calls each group, and the packages of the group.
covered=""
while IFS='|' read -r words packages; do
    case "$account" in
        *"$words"*) ;;
        *) fail "README.md's account of scripts/install-deps.sh does not name \"$words\"" ;;
    esac
    for p in $packages; do
        echo "$listed" | grep -q -x -F "$p" ||
            fail "README.md names \"$words\" ($p), which scripts/install-deps.sh does not install"
        covered="$covered $p"
    done
done <<'EOF'
compiler|build-essential make
CMake|cmake
pkg-config|pkg-config
git|git
the X, GL|libx11-dev libxext-dev libxtst-dev libxdamage-dev libgl-dev libgl1-mesa-dev libglu1-mesa-dev
libepoxy|libepoxy-dev
Wayland, EGL|libwayland-dev wayland-protocols libegl1
xkbcommon|libxkbcommon-dev
MagickWand|libmagickwand-6.q16-dev
libseccomp|libseccomp-dev
zlib and libjpeg|zlib1g-dev libjpeg-dev
GoogleTest|libgtest-dev libgmock-dev
Google Benchmark|libbenchmark-dev
Xvfb|xvfb xauth x11-utils
Mesa|libgl1-mesa-dri libglx-mesa0
sway and mutter|sway swaybg grim swayidle swaylock wtype wev mutter
XScreenSaver|xscreensaver dbus-daemon
test pictures|imagemagick webp
installed files|dpkg-dev file groff-base man-db libxml2-utils desktop-file-utils
processes|procps strace
clang and llvm|clang libclang-rt-14-dev llvm
EOF
for p in $listed; do
    case " $covered " in
        *" $p "*) ;;
        *) fail "scripts/install-deps.sh installs $p, of which README.md's account says nothing (add it to this test's table and to the account)" ;;
    esac
done

# ---- tests/README.md's folders ----
for dir in "$source"/tests/*/; do
    name=$(basename "$dir")
    # A subsystem's unit tests ("unit tests per subsystem"): host, util, an effect.
    [ -d "$source/$name" ] || [ -d "$source/effects/$name" ] && continue
    grep -q -F "\`tests/$name/" "$source/tests/README.md" ||
        fail "tests/README.md does not say what tests/$name/ holds"
done

[ $status -eq 0 ] && echo "pages_test: the packager paragraph, the account of install-deps.sh and the tests' folders hold"
exit $status
