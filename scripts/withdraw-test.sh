#!/bin/sh
# Withdrawal loop: each program RUNS times per order, its window taken away
# the way a screen-saver daemon does (SIGTERM then the window destroyed, and
# the reverse), on private Xvfb servers in parallel; prints the counts per
# program and order and exits 1 when a goal was missed (see
# tests/reliability/withdraw.cpp).
# Usage: scripts/withdraw-test.sh BUILD [RUNS] [WORKERS] [PROGRAMS]
set -eu
build=${1:?usage: withdraw-test.sh BUILD [RUNS] [WORKERS] [PROGRAMS]}
runs=${2:-200}
workers=${3:-4}
programs=${4:-$(paste -s -d, "$build/saver-programs")}
log="$build/withdraw-runs.log"
echo "one line per run: $log"
SAVERS_BIN_DIR="$build/bin" exec "$build/tests/reliability/withdraw" --runs "$runs" \
    --workers "$workers" --programs "$programs" 2>"$log"
