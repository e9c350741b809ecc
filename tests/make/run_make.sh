#!/bin/sh
# tamsork-make on small trees: every kind of change and the layout of the
# update folder it writes, the application id, the summary and the
# checker's verdict, and each refusal, after which nothing is written.
#
# Usage: run_make.sh SOURCE_DIR MAKER_COMMAND...
#   (the command may start with a wrapper: wine tamsork-make.exe)
set -u
SOURCE=$(cd "$1" && pwd)
shift
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*" >&2; for f in out.txt err.txt; do [ -s $f ] && { echo "-- $f:" >&2; cat $f >&2; }; done; exit 1; }

# make ARGS...: the maker in $WORK (relative paths, which every system
# takes), output in out.txt and err.txt (UTF-8, without CR), status in $status.
make() {
    "$@" > out.raw 2> err.raw
    status=$?
    tr -d '\r' < out.raw > out.txt
    tr -d '\r' < err.raw > err.txt
}
put() { mkdir -p "$(dirname "$1")" && printf '%s' "$2" > "$1"; }  # put FILE CONTENT
printf 'MZ stand-in' > tamsork.exe

# -- Every kind of change, in a tree with Japanese names (ソ holds the byte
# of a backslash) and the game's own readme.txt.
put old/game.exe 1.0;               put new/game.exe 1.1
put old/readme.txt 'readme 1.0';    put new/readme.txt 'readme 1.1'
put old/data/bg/001.png same;       put new/data/bg/001.png same
put old/data/chr/001.png chr-1.0;   put new/data/chr/001.png chr-1.1
put old/data/old.arc gone
put old/data/before.dat renamed;    put new/data/after.dat renamed
put new/data/dlc/ソ/表.dat dlc
put new/data/bg/002.png new-in-old-folder
make "$@" --english --appid '{{8A3D6C2E-5B1F-4E7A-9C3D-2F6B8E1A4C7D}' --exe tamsork.exe --title 'テスト 1.1' old new out
[ "$status" = 0 ] || fail "kinds: exit status $status"
grep -qx 'changed: 3, new: 3, removed: 2, unchanged (left out): 1, bytes to ship: 47 (0.0 MiB)' out.txt || fail "kinds: the summary"
grep -qx 'no warnings.' out.txt || fail "kinds: the checker's verdict"
# init.ini: Shift-JIS with CR LF, every line ending so.
[ "$(tr -cd '\n' < out/init.ini | wc -c)" = "$(tr -cd '\r' < out/init.ini | wc -c)" ] || fail "init.ini: not CR LF"
grep -q "$(printf 'TITLE=\203e\203X\203g 1.1\r')" out/init.ini || fail "init.ini: the title not in Shift-JIS"
iconv -f CP932 -t UTF-8 out/init.ini | tr -d '\r' > ini.txt || fail "init.ini: not Shift-JIS"
cat > want.txt <<'INI'
; tamsork-make で作ったアップデートの設定です。
[INIT]
TITLE=テスト 1.1
TEXT=「アップデート」を押すと、ゲームを新しい版に更新します。
APPNAME={8A3D6C2E-5B1F-4E7A-9C3D-2F6B8E1A4C7D}

[FILES]
NAME1=after.dat
PATH1=data\
FROM1=game\data\after.dat
NAME2=002.png
PATH2=data\bg\
FROM2=game\data\bg\002.png
NAME3=001.png
PATH3=data\chr\
FROM3=game\data\chr\001.png
NAME4=表.dat
PATH4=data\dlc\ソ\
FROM4=game\data\dlc\ソ\表.dat
NEWFOLDER4=1
NAME5=game.exe
FROM5=game\game.exe
NAME6=readme.txt
FROM6=game\readme.txt

[DELETE]
NAME1=before.dat
PATH1=data\
NAME2=old.arc
PATH2=data\
INI
diff -u want.txt ini.txt >&2 || fail "init.ini differs"
# The layout: the tool, its readme (the sample, in Shift-JIS with CR LF),
# init.ini, and the new and changed files under game\ as in the new build.
"$SOURCE/scripts/windows-text.sh" "$SOURCE/dist-files/readme.txt.utf8" want-readme.txt
cmp -s want-readme.txt out/readme.txt || fail "readme.txt is not the sample"
cmp -s tamsork.exe out/tamsork.exe || fail "tamsork.exe not copied"
(cd out && find . -type f | LC_ALL=C sort) > layout.txt
printf '%s\n' ./game/data/after.dat ./game/data/bg/002.png ./game/data/chr/001.png "./game/data/dlc/ソ/表.dat" \
    ./game/game.exe ./game/readme.txt ./init.ini ./readme.txt ./tamsork.exe | LC_ALL=C sort > want-layout.txt
diff -u want-layout.txt layout.txt >&2 || fail "the layout differs"
for f in data/after.dat data/chr/001.png "data/dlc/ソ/表.dat" game.exe readme.txt; do
    cmp -s "new/$f" "out/game/$f" || fail "out/game/$f is not the new file"
done
echo "ok: every kind of change, the layout, the summary"

# -- An id without "{{" is taken as it is; the checker's warnings are
# printed, and make the exit status 1 (the folder is written all the same).
rm -rf out
make "$@" --appid 'SampleGame' --exe tamsork.exe --text 'セーブ&ロード' old new out
[ "$status" = 1 ] || fail "warned: exit status $status"
iconv -f CP932 -t UTF-8 out/init.ini | grep -qx "$(printf 'APPNAME=SampleGame\r')" || fail "the id as given"
grep -q '^init.ini:4: \[text-ampersand\] TEXT に「&」があります' out.txt || fail "the checker's warning printed"
grep -qx '警告: 1 件' out.txt || fail "the checker's count printed"
grep -q '^変更: 3、新規: 3、削除: 2、変更なし (入れません): 1、' out.txt || fail "the summary in Japanese"
echo "ok: --appid, the checker's warnings"

# -- Refusals: each says why, exits 2 and writes nothing.
# refused NAME WANTED_TEXT OUT MAKER_ARGS...: OUT does not exist afterwards
# (or holds what it held).
refused() {
    name=$1 wanted=$2 out=$3
    shift 3
    before=$( [ -d "$out" ] && (cd "$out" && find . | LC_ALL=C sort))
    make "$@"
    [ "$status" = 2 ] || fail "$name: exit status $status"
    grep -qF "$wanted" err.txt || fail "$name: no \"$wanted\""
    grep -qF 'Nothing was written.' err.txt || fail "$name: not said that nothing was written"
    after=$( [ -d "$out" ] && (cd "$out" && find . | LC_ALL=C sort))
    [ "$before" = "$after" ] || fail "$name: $out changed"
    echo "ok: refused: $name"
}
rm -rf out
cp -r new new-korean && put new-korean/data/한국.dat x
refused "a name outside Shift-JIS" "can't be written in Shift-JIS" out "$@" --english --appid X --exe tamsork.exe old new-korean out
cp -r new new-many && i=0 && while [ $i -le 1000 ]; do printf x > new-many/data/f$i.dat; i=$((i + 1)); done
refused "1001 files" "too many files (1007 / 2)" out "$@" --english --appid X --exe tamsork.exe old new-many out
refused "OUT inside OLD" "inside a build" old/update "$@" --english --appid X --exe tamsork.exe old new old/update
refused "OUT inside NEW" "inside a build" new/data/update "$@" --english --appid X --exe tamsork.exe old new new/data/update
refused "OUT is NEW" "inside a build" new "$@" --english --appid X --exe tamsork.exe old new new
put full/keep.txt mine
refused "OUT not empty" "is not empty" full "$@" --english --appid X --exe tamsork.exe old new full
refused "no tamsork.exe" "no tamsork.exe" out "$@" --english --appid X --exe missing.exe old new out
refused "no difference" "the same files" out "$@" --english --appid X --exe tamsork.exe old old out
refused "a title outside Shift-JIS" "can't be written in init.ini" out "$@" --english --appid X --exe tamsork.exe --title '한국' old new out
