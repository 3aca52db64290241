#!/bin/sh
# Long fuzz runs: every libFuzzer program of the build (BUILD/fuzz/bin) for
# SECONDS each, all at once, from the seed corpus in tests/fuzz/corpus/<name>
# plus what earlier runs found (BUILD/fuzz/corpus/<name>). Prints executions
# and failing inputs per target; exits 1 when any target found one. Inputs
# on which the image library leaked inside its own reading are kept as
# library-leak-* beside them and do not count as failing.
# Usage: scripts/fuzz.sh BUILD [SECONDS]
set -u
build=${1:?usage: fuzz.sh BUILD [SECONDS]}
seconds=${2:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$build/fuzz/bin"
logs="$build/fuzz/logs"
artifacts="$build/fuzz/artifacts"
mkdir -p "$logs" "$artifacts"
# The image library's own leaks are told from ours by function names:
# llvm-symbolizer must be there.
command -v llvm-symbolizer >/dev/null 2>&1 ||
    { echo "llvm-symbolizer is missing (scripts/install-deps.sh installs llvm)" >&2; exit 1; }

set -- "$bin"/*_fuzz
[ -x "$1" ] || { echo "no fuzz programs in $bin (is clang installed?)" >&2; exit 1; }

for program in "$@"; do
    name=$(basename "$program" _fuzz)
    mkdir -p "$build/fuzz/corpus/$name" "$artifacts/$name"
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$artifacts/$name/" \
        "$build/fuzz/corpus/$name" "$root/tests/fuzz/corpus/$name" >"$logs/$name.log" 2>&1 &
done
wait

status=0
printf '%-20s %12s %10s %8s %8s\n' target executions exec/s corpus failing
for program in "$@"; do
    name=$(basename "$program" _fuzz)
    log="$logs/$name.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    corpus=$(ls "$build/fuzz/corpus/$name" | wc -l)
    # library-leak-* are the image library's own leaks, named by the target
    failing=$(ls "$artifacts/$name" | grep -vc '^library-leak-')
    printf '%-20s %12s %10s %8s %8s\n' "$name" "${runs:-?}" "${rate:-?}" "$corpus" "$failing"
    [ "$failing" -eq 0 ] && [ -n "$runs" ] || status=1
done
[ $status -eq 0 ] || echo "failing inputs or broken runs: see $artifacts and $logs" >&2
exit $status
