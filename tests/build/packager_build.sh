#!/bin/sh
# A packager's build: configures the project afresh with the tests off,
# GoogleTest and Google Benchmark made unfindable and marker flags in
# CPPFLAGS, CXXFLAGS and LDFLAGS, builds and installs the savers, then checks
# that clang was never looked for, that every compile line of the project
# carries the environment's flags and no -Werror, that every program was
# linked with LDFLAGS, and that the installed tree is whole. The build stays
# in SCRATCH_DIR/build for the make install test.
# Usage: packager_build.sh SOURCE_DIR SCRATCH_DIR JOBS
set -u
source=$1
scratch=$2
jobs=$3
fail() { echo "packager_build: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
tree="$scratch/build"
env CPPFLAGS="-DSAVERS_PACKAGER_CPPFLAGS" CXXFLAGS="-O1 -DSAVERS_PACKAGER_CXXFLAGS" \
    CFLAGS="-O1" LDFLAGS="-Wl,-z,now" \
    cmake -S "$source" -B "$tree" -G "Unix Makefiles" -DSAVERS_TESTS=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; fail "configure with the tests off failed"; }
cmake --build "$tree" -j "$jobs" >"$scratch/build.log" 2>&1 ||
    { tail -n 30 "$scratch/build.log" >&2; fail "build with the tests off failed"; }

if grep -E '^(SAVERS_CLANG|GTest_DIR|benchmark_DIR)' "$tree/CMakeCache.txt" >&2; then
    fail "the build with the tests off looked for a test tool"
fi

commands="$tree/compile_commands.json"
[ -s "$commands" ] || fail "no $commands"
lines=$(grep '"command"' "$commands")
[ -n "$lines" ] || fail "no compile lines in $commands"
echo "$lines" | grep -v -e '-DSAVERS_PACKAGER_CPPFLAGS' -e '^$' | head -n 3 | grep . >&2 &&
    fail "compile lines without CPPFLAGS (above)"
echo "$lines" | grep -v -e '-DSAVERS_PACKAGER_CXXFLAGS' -e '\.c"' | grep '\.cpp' | head -n 3 | grep . >&2 &&
    fail "C++ compile lines without CXXFLAGS (above)"
echo "$lines" | grep -e '-Werror\( \|"\|$\)' | head -n 3 | grep . >&2 &&
    fail "compile lines with -Werror (above)"

programs=$(cat "$tree/saver-programs")
for program in $programs; do
    [ -x "$tree/bin/$program" ] || fail "$program was not built"
    link=$(find "$tree" -path "*/CMakeFiles/$program.dir/link.txt")
    grep -q -e '-Wl,-z,now' "$link" || fail "$program was linked without LDFLAGS: $(cat "$link")"
done
[ -e "$tree/bin/hosttest" ] && fail "the test program hosttest was built with the tests off"

DESTDIR="$scratch/root" cmake --install "$tree" --prefix /usr >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "install failed"; }
# shellcheck disable=SC2086 # a list of names
sh "$source/tests/install/check-install.sh" "$scratch/root" $programs || fail "the installed tree is not whole"
rm -rf "$scratch/root"
echo "packager_build: tests off, built and installed" $programs "with the environment's flags and no test tool"
