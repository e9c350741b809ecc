#!/bin/sh
# The round trip of a cumulative update that ships its big file as binary
# deltas, on the real tamsork.exe under Wine: three builds of a game whose
# pak of PAK_MIB MiB is edited in place (1.0 to 1.1, the same size) and
# given 4 KiB near its start (1.2), its exe changed each time. The update
# of 1.0 and 1.1 to 1.2 that tamsork-make writes (deltas, made by default)
# brings an install of 1.0 and one of 1.1 to exactly 1.2; a second run
# changes nothing; a modded pak is refused with nothing changed. Prints the
# zips' sizes, the deltas' beside the whole files'.
#
# Usage (on with-wine.sh's display and prefix):
#   scripts/with-wine.sh sh tests/make/delta_round_trip.sh build/win64 [PAK_MIB]
set -u
BUILD=$(cd "$1" && pwd)
MIB=${2:-64}
WORK=$BUILD/delta-round-trip
ID='7D1E4A92-3B6C-4E05-A8F1-2C9B5D7E3A14'
. "$(dirname "$0")/round_trip_setup.sh"

bytes() { head -c "$1" /dev/urandom; }
for v in 1.0 1.1 1.2; do
    put "b$v/game.exe" "game $v"
    put "b$v/readme.txt" "readme"
done
mkdir -p b1.0/data b1.1/data b1.2/data
bytes $((MIB * 1048576)) > b1.0/data/data.pak
cp b1.0/data/data.pak b1.1/data/data.pak
for at in 1000 $((MIB * 524288)) $((MIB * 1048576 - 5000)); do
    printf 'edited in 1.1' | dd of=b1.1/data/data.pak bs=1 seek="$at" conv=notrunc 2> /dev/null
done
{ head -c 10000 b1.1/data/data.pak; bytes 4096; tail -c +10001 b1.1/data/data.pak; } > b1.2/data/data.pak

make() {  # make OUT [--no-delta]
    maker "$1" --title 'デルタ 1.2' --version 1.2 --old 1.0=b1.0 --old 1.1=b1.1 ${2:-} b1.2 "$1"
}
echo "== tamsork-make"
make update
tr -d '\r' < update.txt
make whole --no-delta
[ -f update/deltas/1/data/data.pak ] && [ -f update/deltas/2/data/data.pak ] || fail "no deltas of the pak"
[ ! -e update/game/data/data.pak ] || fail "the whole pak ships beside its deltas"
(cd update && zip -qr ../update.zip .) && (cd whole && zip -qr ../whole.zip .) || fail "zip"
echo "the update's zip: $(stat -c %s update.zip) bytes with deltas, $(stat -c %s whole.zip) bytes with the whole pak"

install() {  # install BUILD
    rm -rf game
    cp -r "b$1" game
}
register game
for v in 1.0 1.1; do
    echo "== the update of $v"
    install $v
    run '完了しました。'
    diff -r b1.2 game > diff.txt 2>&1 || { cat diff.txt >&2; fail "$v did not become 1.2"; }
    echo "ok: $v became 1.2, byte for byte"
done
echo "== once more"
before=$(snapshot)
run 'このゲームはすでに最新です（バージョン 1.2）。'
[ "$before" = "$(snapshot)" ] || fail "a second run changed the install"
echo "ok: a second run changes nothing"
echo "== a modded pak"
install 1.0
printf 'modded' | dd of=game/data/data.pak bs=1 seek=4096 conv=notrunc 2> /dev/null
before=$(snapshot)
run 'アップデートは行われませんでした。'
grep -q '差分' run.txt || fail "the box does not tell of the deltas"
[ "$before" = "$(snapshot)" ] || fail "a refused run changed the install"
echo "ok: a modded pak is refused, nothing changed"
