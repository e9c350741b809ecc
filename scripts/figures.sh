#!/bin/sh
# The product's figures, printed, asserted by nothing:
#  - the shipped 32-bit tamsork.exe (build/win32): its size (goal: at most
#    300 KiB) and the DLLs it imports; tamsork-check.exe's and tamsork-make.exe's sizes beside it;
#  - peak memory of reading a 100 MiB init.ini through ReadUpdateConfig: one
#    huge line, a million lines of 100 bytes, and (for the per-line cost) 16-
#    byte lines, sections of one key each and lines of one byte (goal: at
#    most 3x the file);
#  - start-up under Wine, from CreateProcess to the window shown: tamsork.exe
#    (win64 build, stripped) next to the minimal program with the common
#    controls 6, the font and the same controls (goal: at most 1.10x), and a
#    minimal one-window program, in turns in one run; each one's time from
#    WM_CLOSE to its end;
#  - start-up with a 4 MB readme against the sample's short one (goal: at
#    most 1.50x).
# Builds what it needs (win32, the win64 start-up programs, the bench
# preset's ini_memory). About 30 s once built.
#
# Usage: scripts/figures.sh [start-up repetitions]      (default 10)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
REPS=${1:-10}
WORK=$ROOT/build/figures
rm -rf "$WORK"
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT

for preset in win32 win64 bench; do
    [ -d "build/$preset" ] || cmake --preset "$preset" >/dev/null
done
cmake --build --preset win32 -j 2 >/dev/null
cmake --build --preset win64 -j 2 --target tamsork minwin minwin_controls startup_bench >/dev/null
cmake --build --preset bench -j 2 --target ini_memory >/dev/null

echo "== the shipped 32-bit tamsork.exe (goal: at most 300 KiB, system DLLs only)"
for exe in build/win32/src/win32/tamsork.exe build/win32/tools/check/tamsork-check.exe build/win32/tools/make/tamsork-make.exe; do
    bytes=$(wc -c < "$exe")
    awk -v n="$(basename "$exe")" -v b="$bytes" 'BEGIN { printf "%-24s %8d bytes  %6.1f KiB\n", n, b, b / 1024 }'
done
echo "tamsork.exe imports:"
LC_ALL=C i686-w64-mingw32-objdump -p build/win32/src/win32/tamsork.exe | awk '
    /DLL Name:/ { if (dll) printf "  %-14s %3d functions\n", dll, n; dll = $3; n = 0; next }
    dll && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { n++ }
    /^$/ && dll && n { printf "  %-14s %3d functions\n", dll, n; dll = "" }
    END { if (dll) printf "  %-14s %3d functions\n", dll, n }'

echo "== peak memory of reading a 100 MiB init.ini (goal: at most 3x the file)"
MEM=build/bench/bench/ini_memory
for shape in line lines short sections bytes; do
    "$MEM" "--make-$shape" "$WORK/$shape.ini" 100
    "$MEM" "$WORK/$shape.ini" | sed "s|$WORK/||"
    rm -f "$WORK/$shape.ini"
done

echo "== start-up under Wine, to the window shown (goal: tamsork at most 1.10x the minimal program with the same controls)"
mkdir -p "$WORK/startup"
# Stripped, as the package ships tamsork.exe: the debug build's 4 MB of
# debug information would otherwise be read at every start.
for exe in build/win64/src/win32/tamsork.exe build/win64/bench/startup/minwin.exe \
           build/win64/bench/startup/minwin_controls.exe; do
    x86_64-w64-mingw32-strip -o "$WORK/startup/$(basename "$exe")" "$exe"
done
for f in init.ini readme.txt; do
    ./scripts/windows-text.sh "dist-files/$f.utf8" "$WORK/startup/$f"
done
dos() { printf 'Z:%s' "$1" | tr / '\\'; }
./scripts/with-wine.sh wine build/win64/bench/startup/startup_bench.exe "$REPS" \
    TForm1 "$(dos "$WORK/startup/tamsork.exe")" \
    MinimalWindow "$(dos "$WORK/startup/minwin_controls.exe")" \
    MinimalWindow "$(dos "$WORK/startup/minwin.exe")"

echo "== start-up with a 4 MB readme (Shift-JIS) beside the sample's short one (goal: at most 1.50x)"
mkdir -p "$WORK/startup-long"
cp "$WORK/startup/tamsork.exe" "$WORK/startup/init.ini" "$WORK/startup-long/"
awk 'BEGIN { while (n < 4000000) { s = sprintf("%d 行目: アップデートの説明と、これまでの変更の記録です。\r\n", ++i); printf "%s", s; n += length(s) } }' \
    | iconv -f UTF-8 -t CP932 > "$WORK/startup-long/readme.txt"
printf 'readme.txt: %s bytes\n' "$(wc -c < "$WORK/startup-long/readme.txt")"
./scripts/with-wine.sh wine build/win64/bench/startup/startup_bench.exe "$REPS" \
    TForm1 "$(dos "$WORK/startup-long/tamsork.exe")" \
    TForm1 "$(dos "$WORK/startup/tamsork.exe")"
