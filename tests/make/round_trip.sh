#!/bin/sh
# The round trip of a version bump, on the real tamsork.exe under Wine: an
# install of the old build plus tamsork-make's update folder gives the new
# build, file for file, with the player's own files untouched; a second run
# changes nothing; with a file of the install held open (the game running),
# nothing changes at all. Prints the maker's summary and the time of each run.
#
# The builds: a few hundred files in ten folders (every tenth changed), a
# new nested folder, a removed file, a renamed file, a changed file of
# BIG_MIB MiB, the game's own readme.txt, a file that becomes a folder
# (data/フォント), a folder that becomes a file (manual/, with a folder in
# it) and Inno Setup's uninstaller in the old build (taken from an install
# folder), which the update leaves alone. In the install, game.exe is read-only and a changed data
# file hidden: both are replaced and keep their attributes. An update
# folder of which only tamsork.exe, init.ini and readme.txt were extracted
# is refused with nothing changed.
#
# Usage (on with-wine.sh's display and prefix):
#   scripts/with-wine.sh sh tests/make/round_trip.sh build/win64 [BIG_MIB]
set -u
BUILD=$(cd "$1" && pwd)
BIG=${2:-100}
WORK=$BUILD/round-trip
ID='4C2B9E71-6A3D-4F58-B0E2-9D7C1A5F3E86'
. "$(dirname "$0")/round_trip_setup.sh"

i=0
while [ $i -lt 300 ]; do
    d=data/part$((i % 10))
    put "old/$d/file$i.dat" "file $i of 1.0"
    if [ $((i % 10)) = 0 ]; then put "new/$d/file$i.dat" "file $i of 1.1"; else put "new/$d/file$i.dat" "file $i of 1.0"; fi
    i=$((i + 1))
done
put old/game.exe 'game 1.0';         put new/game.exe 'game 1.1'
put old/readme.txt 'readme of 1.0';  put new/readme.txt 'readme of 1.1'
put old/data/old.arc 'gone in 1.1'
put old/data/name-before.dat 'renamed'; put new/data/name-after.dat 'renamed'
put new/data/dlc/ep1/dlc01.arc 'dlc 1'; put new/data/dlc/ep1/dlc02.arc 'dlc 2'
put old/data/フォント 'one font of 1.0'
put new/data/フォント/本文.ttf 'body of 1.1'; put new/data/フォント/見出し.ttf 'heading of 1.1'
put old/manual/index.html 'manual of 1.0'; put old/manual/img/cover.png 'cover of 1.0'
put new/manual 'the manual as one file in 1.1'
put old/unins000.exe 'the uninstaller'; put old/unins000.dat 'what it removes'
head -c $((BIG * 1048576)) /dev/zero > old/data/movie.pak
head -c $((BIG * 1048576)) /dev/zero | tr '\0' 'x' > new/data/movie.pak

# The attributes of a file as Windows shows them (attrib's letters). A
# start of cmd that a busy Wine fails prints no letters: asked again.
marks() {
    for _ in 1 2 3 4 5; do
        m=$(wine cmd /c attrib "$(winepath -w "$1")" 2>/dev/null | sed 's/[A-Za-z]:\\.*$//' | tr -d ' \r')
        case $m in ''|*[!A-Z]*) sleep 1 ;; *) echo "$m"; return ;; esac
    done
    echo "(attrib said: $m)"
}

# The install: the old build, and a file of the player's own; game.exe
# read-only, a data file hidden.
install() {
    chmod -R u+w game 2>/dev/null
    rm -rf game
    cp -r old game
    put game/save/player.sav "the player's"
    wine cmd /c attrib +r "$(winepath -w game/game.exe)" > /dev/null 2>&1
    wine cmd /c attrib +h "$(winepath -w game/data/part0/file10.dat)" > /dev/null 2>&1
    case $(marks game/game.exe) in *R*) ;; *) fail "game.exe is not read-only: $(marks game/game.exe)" ;; esac
    case $(marks game/data/part0/file10.dat) in *H*) ;; *) fail "file10.dat is not hidden: $(marks game/data/part0/file10.dat)" ;; esac
}
install
register game
echo "== tamsork-make"
start=$(date +%s%N)
maker update --title 'ラウンドトリップ 1.1' --version 1.1 --old 1.0=old new update
tr -d '\r' < update.txt
echo "(the maker took $(( ($(date +%s%N) - start) / 1000000 )) ms)"

echo "== the update"
run '完了しました。'
diff -rq -x save -x 'unins000.*' new game > diff.txt 2>&1 || { cat diff.txt >&2; fail "the install is not the new build"; }
cmp -s old/unins000.exe game/unins000.exe && cmp -s old/unins000.dat game/unins000.dat ||
    fail "the uninstaller's files changed"
[ "$(cat game/save/player.sav)" = "the player's" ] || fail "the player's file changed"
[ "$(ls game/save)" = player.sav ] || fail "the player's folder changed: $(ls game/save)"
echo "ok: the install is the new build, file for file; the player's file untouched"
[ -d game/data/フォント ] || fail "data/フォント is not a folder"
[ -f game/manual ] || fail "manual is not a file"
case $(marks game/game.exe) in *R*) ;; *) fail "game.exe lost its read-only mark: $(marks game/game.exe)" ;; esac
case $(marks game/data/part0/file10.dat) in *H*) ;; *) fail "file10.dat lost its hidden mark: $(marks game/data/part0/file10.dat)" ;; esac
echo "ok: the file became a folder, the folder a file, the uninstaller untouched; the read-only and the hidden file replaced, their marks kept"

echo "== once more"
before=$(snapshot)
run 'このゲームはすでに最新です（バージョン 1.1）。'
[ "$before" = "$(snapshot)" ] || { echo "$before" > before.txt; snapshot > after.txt; diff before.txt after.txt >&2; fail "a second run changed the install"; }
echo "ok: a second run changes nothing"

echo "== with the game running"
install
before=$(snapshot)
run 'アップデートは行われませんでした。' game/game.exe
[ "$before" = "$(snapshot)" ] || { echo "$before" > before.txt; snapshot > after.txt; diff before.txt after.txt >&2; fail "a refused run changed the install"; }
[ ! -e game/data/dlc ] || fail "a folder was made"
[ -f game/data/old.arc ] || fail "a file was removed"
[ -f game/manual/img/cover.png ] || fail "a folder was removed"
echo "ok: with a file held open nothing changes (no folder made, nothing removed)"

echo "== a partial extraction"
install
rm -rf partial
mkdir partial
cp update/tamsork.exe update/init.ini update/readme.txt partial/
before=$(snapshot)
UPDATE=partial run 'アップデートは行われませんでした。'
grep -q 'アップデートのファイルが見つかりません。' run.txt || fail "the box did not say the files are missing"
grep -q 'zip ファイルをすべて展開し直してから' run.txt || fail "the box did not say what to do"
[ "$before" = "$(snapshot)" ] || { echo "$before" > before.txt; snapshot > after.txt; diff before.txt after.txt >&2; fail "a refused run changed the install"; }
echo "ok: only tamsork.exe, init.ini and readme.txt extracted: refused, nothing changed"
