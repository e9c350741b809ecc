#!/bin/sh
# bench-delta.sh [MiB]: the tool's applier of binary deltas under Wine, for
# a pak of MiB mebibytes (default 200), beside copying the whole file: time
# and peak memory of each, built as the tool ships (preset bench-win64), in
# build/bench-delta (bench/win32/delta_apply_bench.cpp).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
cmake --preset bench-win64 >/dev/null
cmake --build --preset bench-win64 -j 4 --target delta_apply_bench >/dev/null
mkdir -p build/bench-delta
cd build/bench-delta
exec "$ROOT/scripts/with-wine.sh" wine "$ROOT/build/bench-win64/bench/win32/delta_apply_bench.exe" "$@"
