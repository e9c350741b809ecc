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
# Prints milliseconds (median of three rounds, each running both ways in
# turn over the older version freshly installed) and the ratio with / without.
# SHAPES="a d" runs only those. Needs about 6 GiB of free disk under WORK_DIR (default:
# build/bench-manifest, removed afterwards). Asserts no time.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
WORK=${1:-$ROOT/build/bench-manifest}
REPS=3
SHAPES=${SHAPES:-a b d}

avail_kb=$(df -Pk "$(dirname "$WORK")" | awk 'NR==2 {print $4}')
if [ "$avail_kb" -lt $((6 * 1024 * 1024)) ]; then
    echo "bench-manifest: less than 6 GiB free, not running" >&2
    exit 1
fi

cmake --preset win64 >/dev/null
cmake --build --preset win64 -j 2 --target update_bench >/dev/null
BENCH=$ROOT/build/win64/bench/win32/update_bench.exe

rm -rf "$WORK"
trap 'rm -rf "$WORK"' EXIT
dos() { printf 'Z:%s' "$1" | tr / '\\'; }
median() { sort -n "$1" | awk '{v[NR]=$0} END {print v[int((NR+1)/2)]}'; }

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
    : >"$WORK/$1_plain.txt"
    : >"$WORK/$1_manifest.txt"
    r=0
    while [ $r -lt $REPS ]; do
        for way in plain manifest; do
            cp "$WORK/$1/old"/*.bin "$WORK/$1/game/"
            sync
            extra=
            [ $way = manifest ] && extra=manifest
            ./scripts/with-wine.sh wine "$BENCH" run "$(dos "$WORK/$1/new")" "$(dos "$WORK/$1/game")" "$2" $extra \
                </dev/null >>"$WORK/$1_$way.txt"
        done
        r=$((r + 1))
    done
    cp "$WORK/$1/old"/*.bin "$WORK/$1/game/"
    sync
    ./scripts/with-wine.sh wine "$BENCH" profile "$(dos "$WORK/$1/new")" "$(dos "$WORK/$1/game")" "$2" manifest \
        </dev/null >"$WORK/$1_profile.txt"
    eval "$1_plain=\$(median \"\$WORK/$1_plain.txt\") $1_manifest=\$(median \"\$WORK/$1_manifest.txt\")"
    rm -rf "$WORK/$1"
}

for s in $SHAPES; do
    case $s in
    a) echo "== (a) 1000 files of 16 KiB"; prepare a 1000 16384; shape a 1000 ;;
    b) echo "== (b) one file of 1 GiB"; prepare b 0 1073741824; shape b 0 ;;
    d) echo "== (d) 2 GiB in 2,000 files relied on, one file of 16 KiB shipped"; prepare d 1 16384 2000 1048576; shape d 1 ;;
    esac
done

ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }'; }
echo
echo "                                   without manifest (ms)   with manifest (ms)   ratio   goal"
for s in $SHAPES; do
    eval "plain=\${${s}_plain%% *} man=\${${s}_manifest%% *}"
    case $s in d) goal='<= 1.2x' ;; *) goal='<= 1.1x' ;; esac
    printf '(%s) update run (window)   %20s %20s %8sx   %s\n' $s "$plain" "$man" "$(ratio "$man" "$plain")" "$goal"
done
echo
echo "where the time of one run with the manifest goes (operation, calls, ms):"
for s in $SHAPES; do echo "($s):"; sed -n '1s/^/  total /p; 2,$p' "$WORK/${s}_profile.txt"; done
