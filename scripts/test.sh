#!/bin/sh
# Installs what is missing, builds every preset and runs every test layer:
# the core natively (ASan + UBSan), the core, the Win32 layer and the
# end-to-end tests under Wine (64-bit build), the checks of the shipped
# 32-bit build, a bounded fuzzing run, then the benchmarks and the
# product's figures (printed, asserted by nothing).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
JOBS=$(nproc)

./scripts/setup.sh

for preset in native win64 win32 bench; do
    echo "== build $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$JOBS"
done

echo "== tests: native"
ctest --preset native -j "$JOBS"
echo "== tests: win32 (built, not run)"
ctest --preset win32
echo "== tests: win64 under Wine"
./scripts/with-wine.sh ctest --preset win64
echo "== fuzzing (about a minute)"
./scripts/fuzz.sh
if [ -x scripts/bench.sh ]; then
    echo "== benchmarks"
    ./scripts/bench.sh
fi
echo "== the product's figures"
./scripts/figures.sh
echo "== all tests passed"
