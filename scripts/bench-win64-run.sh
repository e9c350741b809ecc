#!/bin/sh
# bench-win64-run.sh TARGET FOLDER [ARGS...]: the part the Wine benchmarks
# share: builds TARGET as the tool ships (the win32 preset's build type and
# flags, for x86_64 so that it runs here: preset bench-win64) and runs it
# under Wine with ARGS in build/FOLDER, printing the machine's load before
# and after (the figures are only as quiet as the machine).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
TARGET=$1
FOLDER=$2
shift 2
cd "$ROOT"
cmake --preset bench-win64 >/dev/null
cmake --build --preset bench-win64 -j 4 --target "$TARGET" >/dev/null
mkdir -p "build/$FOLDER"
cd "build/$FOLDER"
echo "load before: $(uptime)"
status=0
"$ROOT/scripts/with-wine.sh" wine "$ROOT/build/bench-win64/bench/win32/$TARGET.exe" "$@" || status=$?
echo "load after: $(uptime)"
exit $status
