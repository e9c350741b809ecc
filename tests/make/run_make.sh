#!/bin/sh
# tamsork-make on small trees: every kind of change and the layout of the
# update folder it writes, its manifest, a cumulative update from three
# builds, a table of build pairs (changes of type, the uninstaller, links,
# case, empty folders, a delete-only update), the application id, the
# summary and the checker's verdict, and each refusal, after which nothing
# is written.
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
# ini OUT: OUT's init.ini in UTF-8 without CR, in ini.txt.
ini() { iconv -f CP932 -t UTF-8 "$1/init.ini" | tr -d '\r' > ini.txt || fail "$1/init.ini is not Shift-JIS"; }
# body: the lists of ini.txt, from [FILES] on.
body() { sed -n '/^\[FILES\]/,$p' ini.txt; }
# sha FILE: its SHA-256.
sha() { sha256sum "$1" | cut -d' ' -f1; }
TAB=$(printf '\t')
# manifest OUT: OUT's manifest without its comments, in manifest.txt.
manifest() { grep -v '^#' "$1/manifest.txt" > manifest.txt || fail "$1: no manifest"; }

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
make "$@" --english --appid '{{8A3D6C2E-5B1F-4E7A-9C3D-2F6B8E1A4C7D}' --exe tamsork.exe --title 'テスト 1.1' \
    --version 1.1 --old 1.0=old new out
[ "$status" = 0 ] || fail "kinds: exit status $status"
grep -qx 'new build: 1.1 (accepts the old builds 1.0)' out.txt || fail "kinds: the versions"
grep -qx '  from 1.0: changed 3, new 3, removed 2' out.txt || fail "kinds: the changes of 1.0"
grep -qx 'files to ship: 6 (47 bytes, 0.0 MiB), files removed: 2, folders removed: 0, the same in every old build (left out): 1' out.txt ||
    fail "kinds: the summary"
grep -qx 'no warnings.' out.txt || fail "kinds: the checker's verdict"
# init.ini: Shift-JIS with CR LF, every line ending so.
[ "$(tr -cd '\n' < out/init.ini | wc -c)" = "$(tr -cd '\r' < out/init.ini | wc -c)" ] || fail "init.ini: not CR LF"
grep -q "$(printf 'TITLE=\203e\203X\203g 1.1\r')" out/init.ini || fail "init.ini: the title not in Shift-JIS"
ini out
cat > want.txt <<'INI'
; tamsork-make で作ったアップデートの設定です。
[INIT]
TITLE=テスト 1.1
TEXT=「アップデート」を押すと、ゲームを新しい版に更新します。
APPNAME={8A3D6C2E-5B1F-4E7A-9C3D-2F6B8E1A4C7D}
MANIFEST=manifest.txt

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
# The manifest: every folder and file of the new build, and the old
# version of each path the update ships or removes.
manifest out
{
    printf 'tamsork-manifest\t1\nversion\t1.1\naccepts\t1.0\n'
    printf 'folder\t%s\n' 'data\' 'data\bg\' 'data\chr\' 'data\dlc\' 'data\dlc\ソ\'
    for f in data/after.dat data/bg/001.png data/bg/002.png data/chr/001.png "data/dlc/ソ/表.dat" game.exe readme.txt; do
        printf 'file\t%s\t%s\t%s\n' "$(wc -c < "new/$f" | tr -d ' ')" "$(sha "new/$f")" "$(printf '%s' "$f" | tr / '\\')"
    done
    for f in data/before.dat data/chr/001.png data/old.arc game.exe readme.txt; do
        printf 'old\t1.0\t%s\t%s\t%s\n' "$(wc -c < "old/$f" | tr -d ' ')" "$(sha "old/$f")" "$(printf '%s' "$f" | tr / '\\')"
    done
} > want.txt
diff -u want.txt manifest.txt >&2 || fail "the manifest differs"
# The maker's record: the hashes of init.ini as written and of the
# manifest without the record's line, which the checker took as its own
# ("no warnings." above).
grep -v '^# made ' out/manifest.txt > unrecorded.txt
grep -qx "# made init.ini $(sha out/init.ini) manifest $(sha unrecorded.txt)" out/manifest.txt ||
    fail "the maker's record line"
# The layout: the tool, its readme (the sample, in Shift-JIS with CR LF),
# init.ini, the manifest, and the new and changed files under game\ as in
# the new build.
# The sample's title is the update's, its version the new build's.
sed '1s/.*/テスト 1.1/' "$SOURCE/dist-files/readme.txt.utf8" > sample.utf8
"$SOURCE/scripts/windows-text.sh" sample.utf8 want-readme.txt
cmp -s want-readme.txt out/readme.txt || fail "readme.txt is not the sample with the title"
cmp -s tamsork.exe out/tamsork.exe || fail "tamsork.exe not copied"
(cd out && find . -type f | LC_ALL=C sort) > layout.txt
printf '%s\n' ./game/data/after.dat ./game/data/bg/002.png ./game/data/chr/001.png "./game/data/dlc/ソ/表.dat" \
    ./game/game.exe ./game/readme.txt ./init.ini ./manifest.txt ./readme.txt ./tamsork.exe | LC_ALL=C sort > want-layout.txt
diff -u want-layout.txt layout.txt >&2 || fail "the layout differs"
for f in data/after.dat data/chr/001.png "data/dlc/ソ/表.dat" game.exe readme.txt; do
    cmp -s "new/$f" "out/game/$f" || fail "out/game/$f is not the new file"
done
# The new build's record beside the update: its version and every file
# as the manifest lists it.
[ -f out.build.txt ] || fail "no record of the new build beside the update"
grep -qx "the new build's record (for --record in the next update): out.build.txt" out.txt || fail "the record's place not said"
grep -v '^#' out.build.txt > got.txt
{ printf 'tamsork-build\t1\nversion\t1.1\n'; grep "^file$TAB" manifest.txt; } > want.txt
diff -u want.txt got.txt >&2 || fail "the record differs"
rm -f out.build.txt
echo "ok: every kind of change, the layout, the manifest, the summary, the record"

# -- An id without "{{" is taken as it is; the checker's warnings are
# printed, and make the exit status 1 (the folder is written all the same).
rm -rf out
make "$@" --appid 'SampleGame' --exe tamsork.exe --text 'セーブ&ロード' --version 1.1 --old 1.0=old new out
[ "$status" = 1 ] || fail "warned: exit status $status"
iconv -f CP932 -t UTF-8 out/init.ini | grep -qx "$(printf 'APPNAME=SampleGame\r')" || fail "the id as given"
grep -q '^init.ini:4: \[text-ampersand\] TEXT に「&」があります' out.txt || fail "the checker's warning printed"
grep -qx '警告: 1 件' out.txt || fail "the checker's count printed"
grep -qx '新しい版: 1.1 (受け付ける古い版: 1.0)' out.txt || fail "the versions in Japanese"
grep -qx '  1.0 から: 変更 3、新規 3、削除 2' out.txt || fail "the changes in Japanese"
grep -q '^送るファイル: 6 (47 バイト、0.0 MiB)、削除するファイル: 2、' out.txt || fail "the summary in Japanese"
echo "ok: --appid, the checker's warnings"

# -- A cumulative update from three builds: 1.1 added a folder, removed a
# file and renamed one; 1.2 changes a file of 1.1's new folder, removes
# another and adds its own. One update takes 1.0 or 1.1 to 1.2.
put v10/game.exe 'game 1.0';  put v10/data/a.dat a;  put v10/data/gone.dat gone-in-1.1;  put v10/data/name1.dat n
put v10/keep.dat keep
put v11/game.exe 'game 1.1';  put v11/data/a.dat a;  put v11/data/name2.dat n;  put v11/dlc/ep1.arc ep1-1.1
put v11/dlc/old.arc o;         put v11/keep.dat keep
put v12/game.exe 'game 1.2';  put v12/data/a.dat a2; put v12/data/name2.dat n;  put v12/dlc/ep1.arc ep1-1.2
put v12/dlc/ep2/ep2.arc ep2;   put v12/keep.dat keep
make "$@" --english --appid X --exe tamsork.exe --version 1.2 --old 1.0=v10 --old 1.1=v11 v12 cumulative
[ "$status" = 0 ] || fail "cumulative: exit status $status"
grep -qx 'new build: 1.2 (accepts the old builds 1.0, 1.1)' out.txt || fail "cumulative: the versions"
grep -qx '  from 1.0: changed 2, new 3, removed 2' out.txt || fail "cumulative: the changes of 1.0"
grep -qx '  from 1.1: changed 3, new 1, removed 1' out.txt || fail "cumulative: the changes of 1.1"
ini cumulative
body > got.txt
cat > want.txt <<'INI'
[FILES]
NAME1=a.dat
PATH1=data\
FROM1=game\data\a.dat
NAME2=name2.dat
PATH2=data\
FROM2=game\data\name2.dat
NAME3=ep1.arc
PATH3=dlc\
FROM3=game\dlc\ep1.arc
NEWFOLDER3=1
NAME4=ep2.arc
PATH4=dlc\ep2\
FROM4=game\dlc\ep2\ep2.arc
NEWFOLDER4=1
NAME5=game.exe
FROM5=game\game.exe

[DELETE]
NAME1=gone.dat
PATH1=data\
NAME2=name1.dat
PATH2=data\
NAME3=old.arc
PATH3=dlc\
INI
diff -u want.txt got.txt >&2 || fail "cumulative: init.ini differs"
manifest cumulative
grep "^old$TAB" manifest.txt | cut -f2,5 > got.txt
printf '%s\t%s\n' 1.0 'data\a.dat' 1.1 'data\a.dat' 1.0 'data\gone.dat' 1.0 'data\name1.dat' 1.1 'data\name2.dat' \
    1.1 'dlc\ep1.arc' 1.1 'dlc\old.arc' 1.0 game.exe 1.1 game.exe > want.txt
diff -u want.txt got.txt >&2 || fail "cumulative: the old lines differ"
grep -qx "old${TAB}1.1${TAB}7${TAB}$(sha v11/dlc/ep1.arc)${TAB}dlc\\\\ep1.arc" manifest.txt || fail "cumulative: 1.1's ep1.arc"
grep -qx "file${TAB}4${TAB}$(sha v12/keep.dat)${TAB}keep.dat" manifest.txt || fail "cumulative: the relied-on file"
grep -c "^accepts$TAB" manifest.txt | grep -qx 2 || fail "cumulative: the accepted builds"
iconv -f CP932 -t UTF-8 cumulative/readme.txt | tr -d '\r' > readme.utf8
[ "$(head -1 readme.utf8)" = 'サンプルゲーム アップデート 1.2' ] || fail "cumulative: the sample's title not of 1.2"
grep -q 'バージョン 1.2 に更新します' readme.utf8 && ! grep -q 'バージョン 1.1' readme.utf8 ||
    fail "cumulative: the sample's version not 1.2"
echo "ok: a cumulative update from three builds"

# Records of released builds: an --old checked against its build's record,
# a wrong folder refused naming the first files that differ.
make "$@" --english --appid X --exe tamsork.exe --version 1.1 --old 1.0=v10 v11 u11
[ "$status" = 0 ] && [ -f u11.build.txt ] || fail "records: the update to 1.1 and its record"
make "$@" --english --appid X --exe tamsork.exe --version 1.2 --old 1.1=v11 --record u11.build.txt v12 u12
[ "$status" = 0 ] || fail "records: the right folder refused ($status)"
grep -qx 'old build 1.1: as its record has it' out.txt || fail "records: the check not said"
make "$@" --english --appid X --exe tamsork.exe --version 1.2 --old 1.1=v10 --record u11.build.txt v12 wrong
[ "$status" = 2 ] && [ ! -e wrong ] || fail "records: a wrong folder not refused ($status)"
grep -qF -- '--old 1.1=v10 is not build 1.1 as its record u11.build.txt has it: data\gone.dat (not in the record), data\name1.dat (not in the record), data\name2.dat (missing).' err.txt ||
    fail "records: the files that differ not named"
printf 'tamsork-build\t1\nfile\t1\tx\ta\n' > bad.build.txt
make "$@" --english --appid X --exe tamsork.exe --version 1.2 --old 1.1=v11 --record bad.build.txt v12 wrong
[ "$status" = 2 ] && grep -qF 'bad.build.txt is no build record' err.txt || fail "records: a bad record not refused"
rm -rf u11 u12 wrong *.build.txt
echo "ok: records of released builds"

# -- A table of build pairs: each row makes the two builds in old/ and new/,
# and gives the lists of init.ini that the maker must write (from [FILES]
# on) and what its summary must say, or the refusal's words.
rm -rf old new
# pair NAME: empties old/ and new/ for the row.
pair() { row=$1; rm -rf old new out; mkdir -p old new; }
# made [WANTED_LINE]: the row's update is written, its checker silent, its
# lists those of want.txt, and its output holds WANTED_LINE.
made() {
    make "$@" --english --appid X --exe tamsork.exe --version 2 --old 1=old new out
    [ "$status" = 0 ] || fail "$row: exit status $status"
    ini out
    body > got.txt
    diff -u want.txt got.txt >&2 || fail "$row: init.ini differs"
    echo "ok: $row"
}
# refused NAME_OF_ROW_OR_CASE WANTED_TEXT...: exit 2, each text said, nothing written.
refused() {
    name=$1
    shift
    out=${OUT:-out}
    before=$( [ -d "$out" ] && (cd "$out" && find . | LC_ALL=C sort))
    make $MAKER ${ARGS:---english --appid X --exe tamsork.exe --version 2 --old 1=old new out}
    [ "$status" = 2 ] || fail "$name: exit status $status"
    for wanted in "$@"; do grep -qF "$wanted" err.txt || fail "$name: no \"$wanted\""; done
    grep -qF 'nothing was written.' err.txt || fail "$name: not said that nothing was written"
    after=$( [ -d "$out" ] && (cd "$out" && find . | LC_ALL=C sort))
    [ "$before" = "$after" ] || fail "$name: $out changed"
    echo "ok: refused: $name"
}
MAKER="$*"

pair "a file that becomes a folder"
put old/data/フォント font-file;  put new/data/フォント/本文.ttf ttf;  put old/x x;  put new/x x
cat > want.txt <<'INI'
[FILES]
NAME1=本文.ttf
PATH1=data\フォント\
FROM1=game\data\フォント\本文.ttf
NEWFOLDER1=1

[DELETE]
NAME1=フォント
PATH1=data\
INI
made "$@"

pair "a folder that becomes a file, with a folder inside"
put old/manual/index.html i;  put old/manual/img/a.png a;  put new/manual manual-file
cat > want.txt <<'INI'
[FILES]
NAME1=manual
FROM1=game\manual

[DELETE]
NAME1=a.png
PATH1=manual\img\
NAME2=index.html
PATH2=manual\
NAME3=img
PATH3=manual\
FOLDER3=1
NAME4=manual
FOLDER4=1
INI
made "$@"
manifest out
grep -qx "oldfolder${TAB}1${TAB}manual\\\\img\\\\" manifest.txt || fail "$row: no oldfolder line"

pair "the uninstaller in the old build"
put old/game.exe 1;  put new/game.exe 2;  put old/unins000.exe u;  put old/unins000.dat d;  put old/UNINS001.MSG m
cat > want.txt <<'INI'
[FILES]
NAME1=game.exe
FROM1=game\game.exe
INI
made "$@"
for f in unins000.exe unins000.dat UNINS001.MSG; do
    grep -q "^  $f: Inno Setup's uninstaller" out.txt || fail "$row: $f not said left out"
done
manifest out
grep -q unins manifest.txt && fail "$row: the uninstaller in the manifest"

pair "links inside the build, to a folder and to a file"
put old/data/a.dat 1;  put new/real/a.dat 2;  put new/real/b.dat b;  put new/top.dat t
ln -s real new/data;  ln -s ../top.dat new/real/c.dat
cat > want.txt <<'INI'
[FILES]
NAME1=a.dat
PATH1=data\
FROM1=game\data\a.dat
NAME2=b.dat
PATH2=data\
FROM2=game\data\b.dat
NAME3=c.dat
PATH3=data\
FROM3=game\data\c.dat
NAME4=a.dat
PATH4=real\
FROM4=game\real\a.dat
NEWFOLDER4=1
NAME5=b.dat
PATH5=real\
FROM5=game\real\b.dat
NEWFOLDER5=1
NAME6=c.dat
PATH6=real\
FROM6=game\real\c.dat
NEWFOLDER6=1
NAME7=top.dat
FROM7=game\top.dat
INI
made "$@"
cmp -s new/top.dat out/game/data/c.dat || fail "$row: the file link not shipped as its file"

pair "case-only renames, full-width letters included"
put old/ＳＥ001.wav 1;  put new/ｓｅ001.wav 2;  put old/Data/A.dat a;  put new/data/a.dat a
put old/Title.ogg t;  put new/title.ogg t;  put old/same.dat s;  put new/same.dat s
cat > want.txt <<'INI'
[FILES]
NAME1=a.dat
PATH1=data\
FROM1=game\data\a.dat
NAME2=title.ogg
FROM2=game\title.ogg
NAME3=ｓｅ001.wav
FROM3=game\ｓｅ001.wav
INI
made "$@"
grep -qx '  from 1: changed 3, new 0, removed 0' out.txt || fail "$row: a case rename not counted as a change"
grep -q '^  data\\: a folder renamed in case only' out.txt || fail "$row: the folder's case not said"
manifest out
grep -qx "old${TAB}1${TAB}1${TAB}$(sha old/Title.ogg)${TAB}Title.ogg" manifest.txt || fail "$row: the old spelling's line"

pair "empty folders"
put old/a.dat 1;  put new/a.dat 2;  mkdir -p new/saves/slot1 new/kept old/kept
cat > want.txt <<'INI'
[FILES]
NAME1=a.dat
FROM1=game\a.dat
INI
made "$@"
sed -n '/^new empty folders (the update makes them):$/,/^[^ ]/p' out.txt | grep '^  ' > got.txt
printf '  %s\n' 'saves\' 'saves\slot1\' > want.txt
diff -u want.txt got.txt >&2 || fail "$row: the folders the update makes"
manifest out
for f in 'saves\' 'saves\slot1\' 'kept\'; do
    grep -qxF "folder${TAB}$f" manifest.txt || fail "$row: $f not in the manifest"
done

pair "--keep: settings and saves, put only where missing"
put old/game.exe 1;  put new/game.exe 2;  put old/config.ini volume=5;  put new/config.ini volume=5
put old/save/old.sav mine;  put new/save/default.sav empty
make "$@" --english --appid X --exe tamsork.exe --version 2 --old 1=old --keep config.ini --keep 'save/*' \
    --keep nothing.txt new out
[ "$status" = 0 ] || fail "$row: exit status $status"
ini out
body > got.txt
cat > want.txt <<'INI'
[FILES]
NAME1=config.ini
FROM1=game\config.ini
NAME2=game.exe
FROM2=game\game.exe
NAME3=default.sav
PATH3=save\
FROM3=game\save\default.sav
INI
diff -u want.txt got.txt >&2 || fail "$row: init.ini differs"
manifest out
grep "^keep$TAB" manifest.txt | cut -f2 > got.txt
printf '%s\n' config.ini 'save\default.sav' > want.txt
diff -u want.txt got.txt >&2 || fail "$row: the keep lines"
grep "^old$TAB" manifest.txt | cut -f5 > got.txt
echo game.exe > want.txt
diff -u want.txt got.txt >&2 || fail "$row: a kept file has an old line, or a removal"
grep -qx 'kept files (put only where an install lacks them, never replaced): 2' out.txt || fail "$row: the kept count"
grep -qx 'warning: --keep nothing.txt names no file of any build.' out.txt || fail "$row: the unused pattern"
grep -q 'name it with --keep' out.txt && fail "$row: warned of kept files"
grep -qx 'no warnings.' out.txt || fail "$row: the checker warns"
echo "ok: $row"

pair "one old build: relied-on files that look like settings or saves"
put old/game.exe 1;  put new/game.exe 2;  put old/config.ini v;  put new/config.ini v
put old/userdata/slot.bin s;  put new/userdata/slot.bin s;  put old/bg.png p;  put new/bg.png p
make "$@" --english --appid X --exe tamsork.exe --version 2 --old 1=old new out
[ "$status" = 0 ] || fail "$row: exit status $status"
sed -n '/name it with --keep:$/,/^[^ ]/p' out.txt | grep '^  ' > got.txt
printf '  --keep %s\n' config.ini 'userdata\slot.bin' > want.txt
diff -u want.txt got.txt >&2 || fail "$row: the files named"
rm -rf out
make "$@" --english --appid X --exe tamsork.exe --version 3 --old 1=old --old 2=new new out
grep -q 'name it with --keep' out.txt && fail "$row: warned with two old builds"
echo "ok: $row"

pair "a delete-only update"
put old/a.dat 1;  put old/b.dat b;  put new/a.dat 1
cat > want.txt <<'INI'
[FILES]

[DELETE]
NAME1=b.dat
INI
made "$@"
grep -qx 'no warnings.' out.txt || fail "$row: the checker warns"

# Refusals: each says why, exits 2 and writes nothing.
pair "links leading out of the build or nowhere, and a loop"
put old/a.dat 1;  put new/a.dat 2;  put outside/b.dat b
ln -s "$WORK/outside" new/out-folder;  ln -s ../outside/b.dat new/out-file.dat;  ln -s missing.dat new/nowhere.dat
mkdir -p new/deep;  ln -s .. new/deep/up
# Wine lists no link that leads nowhere: the maker under it can't see one.
nowhere='nowhere.dat is a link that leads nowhere'
case "$MAKER" in *wine*) nowhere='out-folder' ;; esac
refused "$row" 'out-folder is a link leading out of the build' 'out-file.dat is a link leading out of the build' \
    "$nowhere" 'up is a link to a folder that holds it'

# A device name, which Windows itself can't open (nor Wine).
devicename='"data\con.txt" is no name Windows takes'
case "$MAKER" in *wine*) devicename='con.txt' ;; esac
pair "names that init.ini or Windows can't hold, all at once"
put old/a.dat 1;  put new/a.dat 2
put new/data/한국.dat x;  put "new/$(printf 'ka\343\201\213\343\202\231').dat" nfd;  put new/data/sp.dat x
put "new/data/ lead.dat" x;  put new/data/con.txt x
refused "$row" "\"data\\한국.dat\" holds \"한\", which Shift-JIS lacks" \
    "holds \"$(printf '\343\202\231')\", a combining mark" "\\ lead.dat\" starts with a space" \
    "$devicename"

pair "two names that are one for Windows"
put old/a.dat 1;  put new/a.dat 2;  put new/Ａ.dat x;  put new/ａ.dat y
refused "$row" 'are one name on Windows'

pair "1001 changes"
put old/a.dat 1;  put new/a.dat 2;  put old/f 'file, a folder in the new build'
i=0; while [ $i -lt 1000 ]; do printf x > new/n$i.dat; i=$((i + 1)); done
put new/f/inside.dat x
refused "$row" "too many changes (files to ship: 1002, removals: 1)" 'into these 2 steps' \
    'step 1: [FILES] 1000 (a.dat … n998.dat), [DELETE] 1 (f)' 'step 2: [FILES] 2 (n999.dat … f\inside.dat), [DELETE] 0'

pair "no difference"
put old/a.dat 1;  put new/a.dat 1
refused "$row" 'the old and the new builds hold the same files'

# The request's own faults.
pair "the request"
put old/a.dat 1;  put new/a.dat 2
ARGS="--english --appid X --exe tamsork.exe --version 2 --old 1=old --old 1=new new out" refused "an old name twice" 'is given twice'
ARGS="--english --appid X --exe tamsork.exe --version 2 --old 2=old new out" refused "the new name as an old one" 'is given twice'
ARGS="--english --appid X --exe tamsork.exe --version 2 --old 1=missing new out" refused "a missing old build" 'no such folder'
OUT=old/update ARGS="--english --appid X --exe tamsork.exe --version 2 --old 1=old new old/update" refused "OUT inside OLD" "inside a build"
OUT=new/data/update ARGS="--english --appid X --exe tamsork.exe --version 2 --old 1=old new new/data/update" refused "OUT inside NEW" "inside a build"
OUT=new ARGS="--english --appid X --exe tamsork.exe --version 2 --old 1=old new new" refused "OUT is NEW" "inside a build"
put full/keep.txt mine
OUT=full ARGS="--english --appid X --exe tamsork.exe --version 2 --old 1=old new full" refused "OUT not empty" "is not empty"
ARGS="--english --appid X --exe tamsork.exe --version 2 --old 1=old --keep ../outside.ini new out" refused "--keep leading out" "names no file below the install"
ARGS="--english --appid X --exe missing.exe --version 2 --old 1=old new out" refused "no tamsork.exe" "no tamsork.exe"
ARGS="--english --appid X --exe tamsork.exe --title 한국 --version 2 --old 1=old new out" refused "a title outside Shift-JIS" "can't be written in init.ini"
# The older command line, OLD NEW OUT: each build named after its folder
# (a trailing separator too), and a line giving the form of now.
rm -rf builds; put builds/1.0/a.dat 1; put builds/1.1/a.dat 2
make "$@" --english --appid X --exe tamsork.exe builds/1.0 builds/1.1/ out
[ "$status" = 0 ] || fail "the older command line: exit status $status"
grep -qx 'new build: 1.1 (accepts the old builds 1.0)' out.txt || fail "the older command line: the builds' names"
grep -qF 'the older form' err.txt && grep -qF -- '--version 1.1 --old 1.0=OLD_FOLDER' err.txt ||
    fail "the older command line: the form of now not said"
manifest out
grep -qx "version${TAB}1.1" manifest.txt && grep -qx "accepts${TAB}1.0" manifest.txt ||
    fail "the older command line: the manifest's builds"
rm -rf out builds
echo "ok: the older command line"
make "$@" --appid X --exe tamsork.exe --old 1=old new out
[ "$status" = 2 ] && grep -q '^使い方: tamsork-make' err.txt && [ ! -e out ] || fail "no --version: not the usage"
echo "ok: refused: no --version"
