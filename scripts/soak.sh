#!/bin/sh
# Soak: each program (texwarp on both drawing paths and with a picture
# folder) for MINUTES under a private Xvfb, memory and frame rate watched;
# prints the table and exits 1 when a run failed (see tests/reliability/soak.cpp).
# Usage: scripts/soak.sh BUILD [MINUTES]
set -eu
build=${1:?usage: soak.sh BUILD [MINUTES]}
minutes=${2:-10}
seconds=$((minutes * 60))
# The first fifth of the run, at most two minutes, warms up: orbitrail's
# memory grows for about 100 s (its satellite trails, the GL driver's state)
# and is flat after that.
warmup=$((seconds / 5))
[ "$warmup" -gt 120 ] && warmup=120
SAVERS_BIN_DIR="$build/bin" exec "$build/tests/reliability/soak" --seconds "$seconds" --warmup "$warmup"
