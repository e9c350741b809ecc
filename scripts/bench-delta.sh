#!/bin/sh
# bench-delta.sh [MiB]: the tool's applier of binary deltas under Wine, for
# a pak of MiB mebibytes (default 200), beside copying the whole file: time
# and peak memory of each, built as the tool ships, in build/bench-delta
# (bench/win32/delta_apply_bench.cpp; scripts/bench-win64-run.sh).
set -eu
exec "$(dirname "$0")/bench-win64-run.sh" delta_apply_bench bench-delta "$@"
