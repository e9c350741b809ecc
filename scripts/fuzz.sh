#!/bin/sh
# Builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs each
# target for a bounded time from its committed seed corpus in fuzz/corpus/.
# Fails on any crash, leak, sanitizer report, broken invariant or time-out;
# the input that did it is kept in build/fuzz/artifacts/. New inputs found
# go to a scratch folder, never into the committed corpus.
#
# Usage: scripts/fuzz.sh [seconds per target]      (default 25)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
SECONDS_EACH=${1:-25}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
mkdir -p build/fuzz/artifacts
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

for target in ini registry delta; do
    echo "== fuzz $target (${SECONDS_EACH} s)"
    dict=""
    [ -f "fuzz/$target.dict" ] && dict="-dict=fuzz/$target.dict"
    mkdir -p "$SCRATCH/$target"
    # Leaks are looked for after every input; one input may take 10 s and
    # 2 GB at most.
    if ! "build/fuzz/fuzz/${target}_fuzzer" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
            -detect_leaks=1 -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-" $dict \
            "$SCRATCH/$target" "fuzz/corpus/$target" > "$SCRATCH/$target.log" 2>&1; then
        tail -n 60 "$SCRATCH/$target.log" >&2
        echo "fuzz: $target failed; the input is in build/fuzz/artifacts/" >&2
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$SCRATCH/$target.log" || true
done
echo "fuzz: no crash, leak or undefined behaviour"
