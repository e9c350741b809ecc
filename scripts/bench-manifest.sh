#!/bin/sh
# bench-manifest.sh [WORK_DIR]
# The update run under Wine (bench/win32/update_bench.cpp, in its window)
# without and with a manifest, on three shapes, each replacing an older
# installed version of the same size (so that the check must read every
# target for its hash):
#  (a) 1000 files of 16 KiB;
#  (b) one file of 1 GiB;
#  (d) an install of 2 GiB in 2,000 files of 1 MiB that the update relies on,
#      the update shipping one file of 16 KiB: the check asks the 2,000
#      files their size and must not read them.
# Built as it ships (preset bench-win64, as scripts/bench-update.sh). Prints
# milliseconds (median and spread of ROUNDS rounds, default 3, each running
# both ways in a random order over the older version freshly installed), the
# time until 完了しました。, the ratio with / without, the window's worst
# answer to WM_NULL every 20 ms (window_probe) with each, and the load
# average beside. SHAPES="a d" runs only those. Needs about 6 GiB of free
# disk under WORK_DIR (default: build/bench-manifest, removed afterwards).
# Asserts no time.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
WORK=${1:-$ROOT/build/bench-manifest}
REPS=${ROUNDS:-3}
SHAPES=${SHAPES:-a b d}

mkdir -p "$(dirname "$WORK")"
avail_kb=$(df -Pk "$(dirname "$WORK")" | awk 'NR==2 {print $4}')
if [ "$avail_kb" -lt $((6 * 1024 * 1024)) ]; then
    echo "bench-manifest: less than 6 GiB free, not running" >&2
    exit 1
fi

cmake --preset bench-win64 >/dev/null
cmake --build --preset bench-win64 -j 2 --target update_bench window_probe >/dev/null
BENCH=$ROOT/build/bench-win64/bench/win32/update_bench.exe

rm -rf "$WORK"
trap 'rm -rf "$WORK"' EXIT
dos() { printf 'Z:%s' "$1" | tr / '\\'; }
# figures FILE FIELD: "median min max" of a field of the lines
figures() {
    [ -s "$1" ] || { echo "- - -"; return; }
    awk -v f="$2" '$f != "-" {print $f}' "$1" | sort -n |
        awk '{v[NR]=$1} END {if (NR == 0) print "- - -"; else printf "%.0f %.0f %.0f\n", v[int((NR+1)/2)], v[1], v[NR]}'
}

# prepare S COUNT SIZE [RELIED SIZE]: new and old versions of COUNT files
# f*.bin of SIZE bytes (COUNT 0: big.bin), RELIED files g*.bin that only the
# install has, and the manifest of the update in new/.
prepare() {
    mkdir -p "$WORK/$1/new" "$WORK/$1/old" "$WORK/$1/game"
    if [ "$2" -eq 0 ]; then
        head -c "$3" /dev/urandom >"$WORK/$1/new/big.bin"
        head -c "$3" /dev/urandom >"$WORK/$1/old/big.bin"
    else
        i=0
        while [ $i -lt "$2" ]; do
            n=$(printf 'f%04d.bin' $i)
            head -c "$3" /dev/urandom >"$WORK/$1/new/$n"
            head -c "$3" /dev/urandom >"$WORK/$1/old/$n"
            i=$((i + 1))
        done
    fi
    mkdir -p "$WORK/$1/relied"
    i=0
    while [ $i -lt "${4:-0}" ]; do
        head -c "$5" /dev/urandom >"$WORK/$1/relied/$(printf 'g%04d.bin' $i)"
        i=$((i + 1))
    done
    m="$WORK/$1/new/manifest.txt"
    printf 'tamsork-manifest\t1\nversion\t2\naccepts\t1\n' >"$m"
    (cd "$WORK/$1/new" && for f in *.bin; do
        printf 'file\t%s\t%s\t%s\n' "$(stat -c %s "$f")" "$(sha256sum "$f" | cut -d' ' -f1)" "$f"
    done) >>"$m"
    (cd "$WORK/$1/relied" && for f in *.bin; do
        [ -f "$f" ] || continue
        printf 'file\t%s\t%s\t%s\n' "$(stat -c %s "$f")" "$(sha256sum "$f" | cut -d' ' -f1)" "$f"
    done) >>"$m"
    (cd "$WORK/$1/old" && for f in *.bin; do
        printf 'old\t1\t%s\t%s\t%s\n' "$(stat -c %s "$f")" "$(sha256sum "$f" | cut -d' ' -f1)" "$f"
    done) >>"$m"
    cp "$WORK/$1/relied"/* "$WORK/$1/game/" 2>/dev/null || true
    rm -rf "$WORK/$1/relied"
    sync
}

# shape S COUNT: REPS rounds of the run without and with the manifest.
shape() {
    for way in plain manifest; do : >"$WORK/$1_$way.txt"; : >"$WORK/$1_${way}_probe.txt"; done
    r=0
    while [ $r -lt $REPS ]; do
        for way in $(printf 'plain\nmanifest\n' | shuf); do
            cp "$WORK/$1/old"/*.bin "$WORK/$1/game/"
            sync
            extra=
            [ $way = manifest ] && extra=manifest
            # The bench's own line ("<ms> <bytes> <ms until done>"); the
            # probe's line apart.
            ./scripts/with-wine.sh wine "$BENCH" run "$(dos "$WORK/$1/new")" "$(dos "$WORK/$1/game")" "$2" $extra \
                </dev/null >"$WORK/line" 2>>"$WORK/errors"
            grep '^probe' "$WORK/line" >>"$WORK/$1_${way}_probe.txt" || true
            grep -v '^probe' "$WORK/line" | head -n 1 >>"$WORK/$1_$way.txt"
        done
        r=$((r + 1))
    done
    cp "$WORK/$1/old"/*.bin "$WORK/$1/game/"
    sync
    ./scripts/with-wine.sh wine "$BENCH" profile "$(dos "$WORK/$1/new")" "$(dos "$WORK/$1/game")" "$2" manifest \
        </dev/null >"$WORK/$1_profile.txt"
    rm -rf "$WORK/$1"
}

for s in $SHAPES; do
    case $s in
    a) echo "== (a) 1000 files of 16 KiB"; prepare a 1000 16384; shape a 1000 ;;
    b) echo "== (b) one file of 1 GiB"; prepare b 0 1073741824; shape b 0 ;;
    d) echo "== (d) 2 GiB in 2,000 files relied on, one file of 16 KiB shipped"; prepare d 1 16384 2000 1048576; shape d 1 ;;
    esac
done

ratio() { echo "$1 $2" | awk '{ if ($2 > 0 && $1 != "-") printf "%.2f", $1 / $2; else print "-" }'; }
worst() {
    [ -s "$1" ] || { echo "-"; return; }
    awk '{if ($3 > w) w = $3; if ($4 > w) w = $4} END {printf "%.0f", w}' "$1"
}
echo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; ms, median (min-max) of $REPS rounds"
echo "                         without manifest    with manifest       ratio  goal     until done: without  with  ratio   window's worst answer: without  with"
for s in $SHAPES; do
    set -- $(figures "$WORK/${s}_plain.txt" 1) $(figures "$WORK/${s}_manifest.txt" 1)
    plain=$1 man=$4
    whole=$(printf '%6s (%s-%s) %6s (%s-%s)' "$1" "$2" "$3" "$4" "$5" "$6")
    pd=$(figures "$WORK/${s}_plain.txt" 3 | cut -d' ' -f1) md=$(figures "$WORK/${s}_manifest.txt" 3 | cut -d' ' -f1)
    case $s in d) goal='<= 1.2x' ;; *) goal='<= 1.1x' ;; esac
    printf '(%s) update run (window) %s %6sx  %s  %8s %6s %6sx   %6s ms %6s ms\n' "$s" "$whole" "$(ratio "$man" "$plain")" "$goal" \
        "$pd" "$md" "$(ratio "$md" "$pd")" "$(worst "$WORK/${s}_plain_probe.txt")" "$(worst "$WORK/${s}_manifest_probe.txt")"
done
if [ -s "$WORK/errors" ]; then
    echo
    echo "errors printed by the runs:"
    sort -u "$WORK/errors" | head -n 20
fi
echo
echo "where the time of one run with the manifest goes (operation, calls, ms):"
for s in $SHAPES; do echo "($s):"; sed -n '1s/^/  total, bytes, until done: /p; 2,$p' "$WORK/${s}_profile.txt"; done
