#!/bin/sh
# bench-copy.sh [MiB] [rounds]: the copier's chunk sizes under Wine, built as
# the tool ships (preset bench-win64), in build/bench-copy (bench/win32/copy_chunk_bench.cpp).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
cmake --preset bench-win64 >/dev/null
cmake --build --preset bench-win64 -j 4 --target copy_chunk_bench >/dev/null
mkdir -p build/bench-copy
cd build/bench-copy
exec "$ROOT/scripts/with-wine.sh" wine "$ROOT/build/bench-win64/bench/win32/copy_chunk_bench.exe" "$@"
