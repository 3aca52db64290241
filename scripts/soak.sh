#!/bin/sh
# Soak: each program (texwarp on both drawing paths and with a picture
# folder) for MINUTES under a private Xvfb, memory and frame rate watched;
# prints the table and exits 1 when a run failed (see tests/reliability/soak.cpp).
# Usage: scripts/soak.sh BUILD [MINUTES]
set -eu
build=${1:?usage: soak.sh BUILD [MINUTES]}
minutes=${2:-10}
seconds=$((minutes * 60))
# A tenth of the run warms up (caches, the GL driver's compiled state), at
# most a minute.
warmup=$((seconds / 10))
[ "$warmup" -gt 60 ] && warmup=60
SAVERS_BIN_DIR="$build/bin" exec "$build/tests/reliability/soak" --seconds "$seconds" --warmup "$warmup"
