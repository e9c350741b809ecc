#!/bin/sh
# bench-update.sh [--rounds N] [--shapes abc] [--ways "cf1 cf4 cp reference tool"] [WORK_DIR]
# The update run under Wine, built as it ships (the win32 preset's build
# type and flags, for x86_64 so that it runs here: preset bench-win64),
# against the platform's own copy. Shapes, each replacing an older
# installed version:
#  (a) 1000 files of 16 KiB, (b) one file of 1 GiB, (c) both together
#      (999 small files and the big one: the list holds 1000 entries).
# Ways, every one in each round, in a random order per round (so that the
# disk's moods fall on all alike):
#   cf1, cf4   CopyFileA + FlushFileBuffers per file, on 1 and on 4 threads;
#   cp         cp of the files over the old ones, then sync (native);
#   reference  the durable all-or-nothing scheme (bench/win32/reference_scheme.h):
#              CopyFile + flush on 4 threads into small sub-folders, journal,
#              per file a hard link as the kept name and a rename of the
#              staged copy over the target, "done", then the kept removed;
#   tool       the update run in its window (bench/win32/update_bench.cpp),
#              then the same run again over the updated install.
# Prints, per shape and way, the median and the spread (min-max) in ms over
# the rounds (default 5), the time until the update stood (完了しました。)
# where there is one, the ratios with their goals, the bytes the second run
# wrote, and the window's worst answer to WM_NULL sent every 20 ms from
# another process (bench/win32/window_probe.cpp), before and after
# 完了しました。. Then one profiled run per shape. Asserts nothing.
# Needs about 5 GiB free under WORK_DIR (default build/bench-update, removed
# afterwards) and about 15 minutes for all three shapes.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
ROUNDS=5
SHAPES=abc
WAYS="cf1 cf4 cp reference tool"
while [ $# -gt 0 ]; do
    case $1 in
    --rounds) ROUNDS=$2; shift 2 ;;
    --shapes) SHAPES=$2; shift 2 ;;
    --ways) WAYS=$2; shift 2 ;;
    *) break ;;
    esac
done
WORK=${1:-$ROOT/build/bench-update}

mkdir -p "$(dirname "$WORK")"
avail_kb=$(df -Pk "$(dirname "$WORK")" | awk 'NR==2 {print $4}')
if [ "$avail_kb" -lt $((5 * 1024 * 1024)) ]; then
    echo "bench-update: less than 5 GiB free under $(dirname "$WORK"), not running" >&2
    exit 1
fi

echo "== building the tool as released, for x86_64 (preset bench-win64)"
cmake --preset bench-win64 >/dev/null
cmake --build --preset bench-win64 -j 2 --target update_bench window_probe >/dev/null
BENCH=$ROOT/build/bench-win64/bench/win32/update_bench.exe

# The raw lines stay in build/bench-update-results (one file per shape and
# way: "<ms> <bytes> <ms until done>", the probe's "probe <probes> <worst
# before> <worst after> <over 100 ms>").
RESULTS=$ROOT/build/bench-update-results
rm -rf "$WORK" "$RESULTS"
trap 'cp -r "$WORK/out" "$RESULTS" 2>/dev/null; rm -rf "$WORK"' EXIT
mkdir -p "$WORK/new" "$WORK/old" "$WORK/out"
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

# names SHAPE: the files of a shape, one a line
names() {
    case $1 in
    a) ls "$WORK/new" | grep '^f' ;;
    b) echo big.bin ;;
    c) ls "$WORK/new" | grep '^f' | head -n 999; echo big.bin ;;
    esac
}

# install SHAPE: the older version in $WORK/game, freshly made
install_old() {
    rm -rf "$WORK/game"
    mkdir "$WORK/game"
    names "$1" | (cd "$WORK/old" && xargs cp -t "$WORK/game")
    sync
}

# once WAY SHAPE: one run of a way, its line added to out/SHAPE_WAY.txt
once() {
    install_old "$2"
    out=$WORK/out/$2_$1.txt
    case $1 in
    cp)
        s=$(date +%s%N)
        names "$2" | (cd "$WORK/new" && xargs cp -t "$WORK/game")
        sync
        e=$(date +%s%N)
        echo "$(( (e - s) / 1000000 )) - -" >>"$out"
        ;;
    tool)
        ./scripts/with-wine.sh wine "$BENCH" run "$(dos "$WORK/new")" "$(dos "$WORK/game")" "$2" </dev/null \
            >"$WORK/line" 2>>"$WORK/errors"
        grep '^probe' "$WORK/line" >>"$WORK/out/$2_probe.txt" || true
        grep -v '^probe' "$WORK/line" | head -n 1 >>"$out"
        sync
        # Again over the updated install: nothing to write.
        ./scripts/with-wine.sh wine "$BENCH" run "$(dos "$WORK/new")" "$(dos "$WORK/game")" "$2" </dev/null \
            >"$WORK/line" 2>>"$WORK/errors"
        grep -v '^probe' "$WORK/line" | head -n 1 >>"$WORK/out/$2_again.txt"
        ;;
    *)
        ./scripts/with-wine.sh wine "$BENCH" "$1" "$(dos "$WORK/new")" "$(dos "$WORK/game")" "$2" </dev/null \
            >>"$out" 2>>"$WORK/errors"
        ;;
    esac
    sync
}

# stat FILE FIELD: "median min max" of a field of the lines
stat() {
    [ -s "$1" ] || { echo "- - -"; return; }
    awk -v f="$2" '$f != "-" {print $f}' "$1" | sort -n |
        awk '{v[NR]=$1} END {if (NR == 0) print "- - -"; else printf "%.0f %.0f %.0f\n", v[int((NR+1)/2)], v[1], v[NR]}'
}
ratio() { echo "$1 $2" | awk '{ if ($2 > 0 && $1 != "-") printf "%.2f", $1 / $2; else print "-" }'; }
med() { stat "$1" "$2" | cut -d' ' -f1; }

for shape in $(echo "$SHAPES" | fold -w1); do
    echo "== ($shape) $ROUNDS rounds, ways in a random order each"
    r=0
    while [ $r -lt "$ROUNDS" ]; do
        for way in $(printf '%s\n' $WAYS | shuf); do once "$way" "$shape"; done
        r=$((r + 1))
    done
    install_old "$shape"
    ./scripts/with-wine.sh wine "$BENCH" profile "$(dos "$WORK/new")" "$(dos "$WORK/game")" "$shape" </dev/null \
        >"$WORK/out/${shape}_profile.txt" 2>>"$WORK/errors" || true
done

echo
echo "shapes: (a) 1000 x 16 KiB, (b) 1 x 1 GiB, (c) 999 x 16 KiB + 1 x 1 GiB; ms over $ROUNDS rounds"
echo "                                    median (min-max)     until done (min-max)"
for shape in $(echo "$SHAPES" | fold -w1); do
    for way in $WAYS; do
        set -- $(stat "$WORK/out/${shape}_$way.txt" 1)
        line=$(printf '(%s) %-28s %6s (%s-%s)' "$shape" "$way" "$1" "$2" "$3")
        case $way in
        reference | tool)
            set -- $(stat "$WORK/out/${shape}_$way.txt" 3)
            line="$line $(printf '%12s (%s-%s)' "$1" "$2" "$3")"
            ;;
        esac
        echo "$line"
    done
done
echo
for shape in $(echo "$SHAPES" | fold -w1); do
    d=$WORK/out/$shape
    tool=$(med "${d}_tool.txt" 1) done=$(med "${d}_tool.txt" 3)
    ref=$(med "${d}_reference.txt" 1) refdone=$(med "${d}_reference.txt" 3)
    cf1=$(med "${d}_cf1.txt" 1)
    cfgoal=1.15
    [ "$shape" = a ] && cfgoal=1.00
    echo "($shape) tool / reference: $(ratio "$tool" "$ref")x (goal <= 1.10)   tool / CF one thread: $(ratio "$tool" "$cf1")x (goal <= $cfgoal)"
    echo "($shape) until 完了しました。: tool / CF one thread: $(ratio "$done" "$cf1")x (goal <= 1.00)   tool / reference: $(ratio "$done" "$refdone")x"
    echo "($shape) run again over the updated install: $(med "${d}_again.txt" 1) ms, bytes written $(awk '{print $2}' "${d}_again.txt" | sort -u | tr '\n' ' ')(goal 0)"
    if [ -s "${d}_probe.txt" ]; then
        awk -v s="$shape" '{n += $2; if ($3 > b) b = $3; if ($4 > a) a = $4; slow += $5}
             END {printf "(%s) the window'"'"'s worst answer: %.0f ms before 完了しました。, %.0f ms after (goal <= 100); answers over 100 ms: %d of %d\n", s, b, a, slow, n}' \
            "${d}_probe.txt"
    fi
done
if [ -s "$WORK/errors" ]; then
    echo
    echo "errors printed by the runs:"
    sort -u "$WORK/errors" | head -n 20
fi
echo
echo "where the time of one run goes (operation, calls, ms; nested calls counted in both):"
for shape in $(echo "$SHAPES" | fold -w1); do
    echo "($shape):"
    sed -n '1s/^/  total, bytes, until done: /p; 2,$p' "$WORK/out/${shape}_profile.txt"
done
