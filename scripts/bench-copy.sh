#!/bin/sh
# bench-copy.sh [MiB] [rounds]: the copier's chunk sizes under Wine, built as
# the tool ships, in build/bench-copy (bench/win32/copy_chunk_bench.cpp;
# scripts/bench-win64-run.sh).
set -eu
exec "$(dirname "$0")/bench-win64-run.sh" copy_chunk_bench bench-copy "$@"
