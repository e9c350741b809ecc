#!/bin/sh
# The round trip of a cumulative update over played installs, on the real
# tamsork.exe under Wine. Three builds of a game: config.ini, which the game
# rewrites, ships in each (the same in all three) and is marked --keep;
# 1.1 and 1.2 change game.exe and a data file; 1.2 adds an empty folder.
# (A case-only rename is left out: under Wine the put onto a name that
# exists in another case keeps that spelling, so such a file never reads as
# new there and every run puts it again.) A played install of
# 1.0 and one of 1.1 (settings rewritten by "the game", a save folder of the
# player's, a mod of a picture no update touches) become 1.2 with the
# settings, the save and the mod kept, the mod told after 完了しました。;
# the empty folder is made and the
# uninstall entry's DisplayVersion reads 1.2. A second run says the game is
# up to date and changes nothing.
#
# Usage (on with-wine.sh's display and prefix):
#   scripts/with-wine.sh sh tests/make/played_round_trip.sh build/win64
set -u
BUILD=$(cd "$1" && pwd)
WORK=$BUILD/played-round-trip
ID='2E8F5B13-9C4A-4D67-B1E8-5A3C7F9D2B40'
. "$(dirname "$0")/round_trip_setup.sh"

for v in 1.0 1.1 1.2; do
    put "b$v/config.ini" "[画面]
volume=5
fullscreen=1
"
    put "b$v/data/chara01.png" 'chara of every build'
    put "b$v/readme.txt" 'readme'
    put "b$v/game.exe" "game $v"
done
put b1.0/data/a.dat 'a of 1.0'; put b1.1/data/a.dat 'a of 1.1'; put b1.2/data/a.dat 'a of 1.2'
mkdir -p "b1.2/data/追加コンテンツ"

echo "== tamsork-make"
maker update --title 'プレイ済み 1.2' --version 1.2 --keep config.ini --old 1.0=b1.0 --old 1.1=b1.1 b1.2 update
tr -d '\r' < update.txt

# An install of build $1 as a player leaves it: settings changed by the
# game, a save, a mod of a file no update touches.
played() {
    rm -rf game
    cp -r "b$1" game
    put game/config.ini "[画面]
volume=9
fullscreen=0
"
    put game/save/slot1.sav "the player's save on $1"
    put game/data/chara01.png 'a modded chara'
}

for v in 1.0 1.1; do
    echo "== the update of a played $v"
    played $v
    register game "$v"
    ROUND_TRIP_BOX='data\chara01.png: そのままにしました。' run '完了しました。'
    diff -r -x config.ini -x save -x chara01.png b1.2 game > diff.txt 2>&1 ||
        { cat diff.txt >&2; fail "the played $v did not become 1.2"; }
    grep -q 'volume=9' game/config.ini || fail "the player's settings were replaced"
    [ "$(cat game/save/slot1.sav)" = "the player's save on $v" ] || fail "the save changed"
    [ "$(cat game/data/chara01.png)" = 'a modded chara' ] || fail "the mod was replaced"
    [ -d "game/data/追加コンテンツ" ] || fail "the empty folder was not made"
    [ "$(shown_version)" = 1.2 ] || fail "DisplayVersion reads '$(shown_version)'"
    echo "ok: the played $v became 1.2: settings, save and mod kept, the mod told; the empty folder made; DisplayVersion 1.2"

    echo "== once more"
    before=$(snapshot)
    run 'このゲームはすでに最新です（バージョン 1.2）。'
    [ "$before" = "$(snapshot)" ] || { echo "$before" > before.txt; snapshot > after.txt; diff before.txt after.txt >&2; fail "a second run changed the install"; }
    grep -q 'round trip: box' run.txt && fail "a second run showed a box"
    echo "ok: a second run says up to date and changes nothing"
done
