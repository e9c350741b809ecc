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

# once NAME MODE DIR COUNT: one run of update_bench, its line added to NAME.txt.
once() {
    ./scripts/with-wine.sh wine "$BENCH" "$2" "$(dos "$WORK/new")" "$(dos "$3")" "$4" </dev/null >>"$WORK/$1.txt"
    sync
}

# cp_once NAME COUNT
cp_once() {
    install_old "$WORK/cp" "$2"
    s=$(date +%s%N)
    if [ "$2" -eq 0 ]; then cp "$WORK/new/big.bin" "$WORK/cp/"; else cp "$WORK/new"/f*.bin "$WORK/cp/"; fi
    e=$(date +%s%N)
    echo "$(( (e - s) / 100000 ))" | awk '{printf "%.1f -\n", $1 / 10}' >>"$WORK/$1.txt"
    sync
}

# shape S COUNT: REPS rounds, each measuring every way in turn over the older
# version freshly installed (so that the disk's moods fall on all alike),
# the update run followed by the same run again over what it updated; then
# one profiled run. Sets S_<way> to "<median ms> <bytes>", and S_state to
# whether the runs again left the install folder as they found it.
shape() {
    for way in run again quiet copy flush swap cp; do : >"$WORK/$1_$way.txt"; done
    state=untouched
    r=0
    while [ $r -lt $REPS ]; do
        install_old "$WORK/game" "$2"
        once "$1_run" run "$WORK/game" "$2"
        ls -li --full-time "$WORK/game" >"$WORK/before"
        once "$1_again" run "$WORK/game" "$2"
        ls -li --full-time "$WORK/game" >"$WORK/after"
        cmp -s "$WORK/before" "$WORK/after" || state=CHANGED
        install_old "$WORK/game" "$2"
        once "$1_quiet" quiet "$WORK/game" "$2"
        for way in copy flush swap; do
            install_old "$WORK/copy" "$2"
            case $way in flush) mode=copyflush ;; *) mode=$way ;; esac
            once "$1_$way" $mode "$WORK/copy" "$2"
        done
        cp_once "$1_cp" "$2"
        r=$((r + 1))
    done
    for way in run again quiet copy flush swap cp; do eval "$1_$way=\$(median \"\$WORK/$1_$way.txt\")"; done
    eval "$1_state=$state"
    install_old "$WORK/game" "$2"
    ./scripts/with-wine.sh wine "$BENCH" profile "$(dos "$WORK/new")" "$(dos "$WORK/game")" "$2" </dev/null \
        >"$WORK/$1_profile.txt"
}

echo "== (a) 1000 files of 16 KiB"
shape a 1000
rm -f "$WORK/game"/f*.bin "$WORK/copy"/f*.bin "$WORK/cp"/f*.bin
echo "== (b) one file of 1 GiB"
shape b 0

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
printf '(c) again, (a) files        %12s %15s\n' $a_again
printf '(c) again, (b) file         %12s %15s\n' $b_again
echo
ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }'; }
for shape in a b; do
    eval "run=\${${shape}_run%% *} copy=\${${shape}_copy%% *} flush=\${${shape}_flush%% *} swap=\${${shape}_swap%% *} cpt=\${${shape}_cp%% *}"
    echo "($shape) update run / CopyFileA loop: $(ratio "$run" "$copy")x   / CopyFileA + FlushFileBuffers: $(ratio "$run" "$flush")x" \
         "  / all-or-nothing floor: $(ratio "$run" "$swap")x   / cp: $(ratio "$run" "$cpt")x"
done
echo "(c) again / first run: $(ratio "${a_again%% *}" "${a_run%% *}")x (1000 files), $(ratio "${b_again%% *}" "${b_run%% *}")x (1 GiB file)"
echo "(c) bytes copied by the second run: ${a_again#* } (1000 files), ${b_again#* } (1 GiB file);" \
     "install folder $a_state / $b_state"
echo
echo "where the time of one run goes (operation, calls, ms; nested calls counted in both):"
echo "(a) 1000 files of 16 KiB:"; sed -n '1s/^/  total /p; 2,$p' "$WORK/a_profile.txt"
echo "(b) one file of 1 GiB:"; sed -n '1s/^/  total /p; 2,$p' "$WORK/b_profile.txt"
