#!/bin/sh
# bench-update.sh [WORK_DIR]
# The update run under Wine against the platform's own copy, side by side:
#  (a) 1000 files of 16 KiB, (b) one file of 1 GiB, each replacing an older
#      installed version: the update run, a plain CopyFileA loop, and cp;
#  (c) the same update again over the now up-to-date install.
# Prints milliseconds (median of three), the bytes each copied, and the
# ratios. Needs about 5 GiB of free disk under WORK_DIR (default:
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
a_copy=$(measure a_copy copy "$WORK/copy" 1000)
a_cp=$(cp_measure a_cp 1000)
rm -f "$WORK/game"/f*.bin "$WORK/copy"/f*.bin "$WORK/cp"/f*.bin
echo "== (b) one file of 1 GiB"
b_run=$(measure b_run run "$WORK/game" 0)
c_big=$(measure c_big run "$WORK/game" 0 again)
c_big_state=$(untouched c_big)
b_copy=$(measure b_copy copy "$WORK/copy" 0)
b_cp=$(cp_measure b_cp 0)

echo
echo "                               ms   bytes written"
printf '(a) update run       %12s %15s\n' $a_run
printf '(a) CopyFileA loop   %12s %15s\n' $a_copy
printf '(a) cp               %12s %15s\n' $a_cp
printf '(b) update run       %12s %15s\n' $b_run
printf '(b) CopyFileA loop   %12s %15s\n' $b_copy
printf '(b) cp               %12s %15s\n' $b_cp
printf '(c) again, (a) files %12s %15s\n' $c_small
printf '(c) again, (b) file  %12s %15s\n' $c_big
echo
ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }'; }
echo "(a) update run / CopyFileA loop: $(ratio "${a_run%% *}" "${a_copy%% *}")x   / cp: $(ratio "${a_run%% *}" "${a_cp%% *}")x"
echo "(b) update run / CopyFileA loop: $(ratio "${b_run%% *}" "${b_copy%% *}")x   / cp: $(ratio "${b_run%% *}" "${b_cp%% *}")x"
echo "(c) bytes copied by the second run: ${c_small#* } (1000 files), ${c_big#* } (1 GiB file);" \
     "install folder $c_small_state / $c_big_state"
