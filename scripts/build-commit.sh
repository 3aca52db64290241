#!/bin/sh
# Builds the savers of one commit of this repository in a folder of their
# own, for a benchmark that runs them beside this build: the commit's tree
# (git archive) in DIR/src, a Release build without tests in DIR/build, kept
# while DIR holds the same commit. Prints the build's bin/.
# Usage: build-commit.sh COMMIT DIR JOBS
set -eu
commit=$(git rev-parse --verify "$1^{commit}")
dir=$2
if [ "$(cat "$dir/commit" 2>/dev/null)" != "$commit" ]; then
    rm -rf "$dir"
    mkdir -p "$dir/src"
    git archive "$commit" | tar -x -C "$dir/src"
    echo "$commit" >"$dir/commit"
fi
cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DSAVERS_TESTS=OFF >"$dir/build.log" 2>&1 &&
    cmake --build "$dir/build" -j "$3" >>"$dir/build.log" 2>&1 ||
    { echo "build-commit: $1 did not build; see $dir/build.log" >&2; exit 1; }
(cd "$dir/build/bin" && pwd)
