#!/bin/sh
# bench-update.sh [WORK_DIR]
# The update run under Wine against the platform's own copy, side by side:
#  (a) 1000 files of 16 KiB, (b) one file of 1 GiB, each replacing an older
#      installed version: the update run in its window and without one, a
#      plain CopyFileA loop, CopyFileA + FlushFileBuffers, the fewest
#      platform calls that replace the files all or nothing (see
#      bench/win32/update_bench.cpp), and cp;
#  (c) the same update again over the now up-to-date install.
# Prints milliseconds (median of three), the bytes each copied, the ratios,
# and where the time of one run goes. Needs about 5 GiB of free disk under WORK_DIR (default:
# build/bench-update, removed afterwards). Asserts no time.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
WORK=${1:-$ROOT/build/bench-update}
REPS=3

df -h "$(dirname "$WORK")"
avail_kb=$(df -Pk "$(dirname "$WORK")" | awk 'NR==2 {print $4}')
if [ "$avail_kb" -lt $((6 * 1024 * 1024)) ]; then
    echo "bench-update: less than 6 GiB free, not running" >&2
    exit 1
fi

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j 2 --target update_bench >/dev/null
BENCH=$ROOT/build/win64/bench/win32/update_bench.exe

rm -rf "$WORK"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/new" "$WORK/old" "$WORK/game" "$WORK/copy" "$WORK/cp"
echo "== preparing the files"
i=0
while [ $i -lt 1000 ]; do
    n=$(printf 'f%04d.bin' $i)
    head -c 16384 /dev/urandom >"$WORK/new/$n"
    head -c 16384 /dev/urandom >"$WORK/old/$n"
    i=$((i + 1))
done
head -c 1073741824 /dev/urandom >"$WORK/new/big.bin"
head -c 1073741824 /dev/urandom >"$WORK/old/big.bin"
sync

dos() { printf 'Z:%s' "$1" | tr / '\\'; }

# install DIR COUNT: the older version in place.
install_old() {
    if [ "$2" -eq 0 ]; then cp "$WORK/old/big.bin" "$1/"; else cp "$WORK/old"/f*.bin "$1/"; fi
    sync
}

# median of the first field of the lines in a file
median() { sort -n "$1" | awk '{v[NR]=$0} END {print v[int((NR+1)/2)]}'; }

# measure NAME MODE DIR COUNT [again]: runs update_bench REPS times.
measure() {
    : >"$WORK/$1.txt"
    ls -li --full-time "$3" >"$WORK/$1.before"
    r=0
    while [ $r -lt $REPS ]; do
        [ "${5:-}" = again ] || install_old "$3" "$4"
        ./scripts/with-wine.sh wine "$BENCH" "$2" "$(dos "$WORK/new")" "$(dos "$3")" "$4" </dev/null \
            >>"$WORK/$1.txt"
        sync
        r=$((r + 1))
    done
    ls -li --full-time "$3" >"$WORK/$1.after"
    median "$WORK/$1.txt"
}

# untouched NAME: did the install folder keep every file as it was (same
# file, same time) over the runs of NAME?
untouched() { if cmp -s "$WORK/$1.before" "$WORK/$1.after"; then echo "untouched"; else echo "CHANGED"; fi; }

# cp_measure NAME COUNT
cp_measure() {
    : >"$WORK/$1.txt"
    r=0
    while [ $r -lt $REPS ]; do
        install_old "$WORK/cp" "$2"
        s=$(date +%s%N)
        if [ "$2" -eq 0 ]; then cp "$WORK/new/big.bin" "$WORK/cp/"; else cp "$WORK/new"/f*.bin "$WORK/cp/"; fi
        e=$(date +%s%N)
        echo "$(( (e - s) / 100000 ))" | awk '{printf "%.1f -\n", $1 / 10}' >>"$WORK/$1.txt"
        sync
        r=$((r + 1))
    done
    median "$WORK/$1.txt"
}

echo "== (a) 1000 files of 16 KiB"
a_run=$(measure a_run run "$WORK/game" 1000)
c_small=$(measure c_small run "$WORK/game" 1000 again)
c_small_state=$(untouched c_small)
a_quiet=$(measure a_quiet quiet "$WORK/game" 1000)
a_copy=$(measure a_copy copy "$WORK/copy" 1000)
a_flush=$(measure a_flush copyflush "$WORK/copy" 1000)
a_swap=$(measure a_swap swap "$WORK/copy" 1000)
a_cp=$(cp_measure a_cp 1000)
install_old "$WORK/game" 1000
./scripts/with-wine.sh wine "$BENCH" profile "$(dos "$WORK/new")" "$(dos "$WORK/game")" 1000 </dev/null >"$WORK/a_profile.txt"
rm -f "$WORK/game"/f*.bin "$WORK/copy"/f*.bin "$WORK/cp"/f*.bin
echo "== (b) one file of 1 GiB"
b_run=$(measure b_run run "$WORK/game" 0)
c_big=$(measure c_big run "$WORK/game" 0 again)
c_big_state=$(untouched c_big)
b_quiet=$(measure b_quiet quiet "$WORK/game" 0)
b_copy=$(measure b_copy copy "$WORK/copy" 0)
b_flush=$(measure b_flush copyflush "$WORK/copy" 0)
b_swap=$(measure b_swap swap "$WORK/copy" 0)
b_cp=$(cp_measure b_cp 0)
install_old "$WORK/game" 0
./scripts/with-wine.sh wine "$BENCH" profile "$(dos "$WORK/new")" "$(dos "$WORK/game")" 0 </dev/null >"$WORK/b_profile.txt"

echo
echo "                                      ms   bytes written"
for shape in a b; do
    eval "run=\$${shape}_run quiet=\$${shape}_quiet copy=\$${shape}_copy flush=\$${shape}_flush swap=\$${shape}_swap cpt=\$${shape}_cp"
    printf '(%s) update run (window)     %12s %15s\n' $shape $run
    printf '(%s) update run (no window)  %12s %15s\n' $shape $quiet
    printf '(%s) CopyFileA loop          %12s %15s\n' $shape $copy
    printf '(%s) CopyFileA + Flush       %12s %15s\n' $shape $flush
    printf '(%s) all-or-nothing floor    %12s %15s\n' $shape $swap
    printf '(%s) cp                      %12s %15s\n' $shape $cpt
done
printf '(c) again, (a) files        %12s %15s\n' $c_small
printf '(c) again, (b) file         %12s %15s\n' $c_big
echo
ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }'; }
for shape in a b; do
    eval "run=\${${shape}_run%% *} copy=\${${shape}_copy%% *} flush=\${${shape}_flush%% *} swap=\${${shape}_swap%% *} cpt=\${${shape}_cp%% *}"
    echo "($shape) update run / CopyFileA loop: $(ratio "$run" "$copy")x   / CopyFileA + FlushFileBuffers: $(ratio "$run" "$flush")x" \
         "  / all-or-nothing floor: $(ratio "$run" "$swap")x   / cp: $(ratio "$run" "$cpt")x"
done
echo "(c) again / first run: $(ratio "${c_small%% *}" "${a_run%% *}")x (1000 files), $(ratio "${c_big%% *}" "${b_run%% *}")x (1 GiB file)"
echo "(c) bytes copied by the second run: ${c_small#* } (1000 files), ${c_big#* } (1 GiB file);" \
     "install folder $c_small_state / $c_big_state"
echo
echo "where the time of one run goes (operation, calls, ms; nested calls counted in both):"
echo "(a) 1000 files of 16 KiB:"; sed -n '1s/^/  total /p; 2,$p' "$WORK/a_profile.txt"
echo "(b) one file of 1 GiB:"; sed -n '1s/^/  total /p; 2,$p' "$WORK/b_profile.txt"
