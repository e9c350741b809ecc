#!/bin/sh
# Runs every benchmark of the bench preset briefly (a few seconds in all) and
# prints the figures. Builds the preset first when it is not built yet.
# Extra arguments go to each benchmark program (e.g. --benchmark_filter=Ours).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
if [ ! -d build/bench ]; then
    cmake --preset bench >/dev/null
fi
cmake --build --preset bench -j "$(nproc)" >/dev/null
for program in build/bench/bench/*_bench; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program" --benchmark_min_time=0.1 "$@"
done
