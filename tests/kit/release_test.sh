#!/bin/sh
# Builds the release package into WORKDIR with scripts/release.sh and checks
# what a publisher unpacks: the expected entries and nothing else, a stripped
# PE32 i386 GUI executable, the guide as in docs/, and samples that Windows
# reads as intended (Shift-JIS, CR LF, no byte-order mark, no NUL, the same
# text as their UTF-8 sources), and the same zip when built again.
#
# The native tamsork-check, when given, finds no trap in the sample init.ini.
#
# Usage: release_test.sh SOURCE_DIR WORKDIR VERSION [NATIVE_CHECKER]
set -eu
SRC=$1
WORK=$2
VERSION=$3
CHECKER=${4:-}
NAME=tamsork-$VERSION
ZIP=$WORK/$NAME.zip

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$WORK"
mkdir -p "$WORK"
"$SRC/scripts/release.sh" "$WORK" > "$WORK/release.log" 2>&1 ||
    { cat "$WORK/release.log" >&2; fail "scripts/release.sh failed"; }
[ -f "$ZIP" ] || fail "no $ZIP"

# Entries: exactly these.
expected="$NAME/docs/guide.en.md
$NAME/docs/guide.ja.md
$NAME/docs/zstd-LICENSE.txt
$NAME/init.ini
$NAME/readme.txt
$NAME/tamsork-check.exe
$NAME/tamsork-make.exe
$NAME/tamsork.exe"
actual=$(unzip -Z1 "$ZIP" | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "zip entries:
$actual
expected:
$expected"
unzip -t -q "$ZIP" > /dev/null || fail "zip does not test clean"

unzip -q "$ZIP" -d "$WORK/x"
PKG=$WORK/x/$NAME

# The shipped executable: 32-bit GUI, no symbol table left.
for exe in "$PKG"/*.exe; do
    case $exe in
        */tamsork.exe) want='PE32 executable (GUI) Intel 80386' ;;
        *) want='PE32 executable (console) Intel 80386' ;;
    esac
    case $(file -b "$exe") in
        "$want"*) ;;
        *) fail "$exe: $(file -b "$exe"), expected $want" ;;
    esac
    LC_ALL=C i686-w64-mingw32-objdump -t "$exe" | grep -q 'no symbols' ||
        fail "$exe is not stripped"
done

for doc in guide.ja.md guide.en.md; do
    cmp -s "$PKG/docs/$doc" "$SRC/docs/$doc" || fail "docs/$doc differs from the repository's"
done

# The samples, byte by byte.
CR=$(printf '\r')
for f in init.ini readme.txt; do
    p=$PKG/$f
    [ -s "$p" ] || fail "$f is empty"
    head=$(head -c 3 "$p" | od -An -tx1 | tr -d ' ')
    case $head in
        efbbbf*|fffe*|feff*) fail "$f starts with a byte-order mark ($head)" ;;
    esac
    tr -d '\000' < "$p" | cmp -s - "$p" || fail "$f holds a NUL byte"
    # Every line ends with CR LF, and no CR stands anywhere else.
    [ "$(tail -c 2 "$p" | od -An -tx1 | tr -d ' ')" = "0d0a" ] || fail "$f does not end with CR LF"
    if grep -q -v "$CR\$" "$p"; then fail "$f has a line without CR LF"; fi
    crs=$(tr -cd '\r' < "$p" | wc -c)
    lfs=$(tr -cd '\n' < "$p" | wc -c)
    [ "$crs" -eq "$lfs" ] || fail "$f has $crs CR for $lfs LF"
    # Shift-JIS (code page 932) that reads back as exactly its UTF-8 source,
    # and really Japanese: the source's non-ASCII text survived the trip.
    iconv -f CP932 -t UTF-8 "$p" > "$WORK/$f.back" 2>/dev/null || fail "$f is not valid code page 932"
    tr -d '\r' < "$WORK/$f.back" | cmp -s - "$SRC/dist-files/$f.utf8" ||
        fail "$f does not read back as dist-files/$f.utf8"
    LC_ALL=C grep -q '[^ -~]' "$p" || fail "$f holds no Japanese text"
done

# The sample configuration follows the rules a publisher must keep: the
# sections open at the start of a line with nothing after "]", no ";" after
# a value, and every PATH names a folder ending with a backslash.
ini=$WORK/init.ini.back
grep -q "^\[INIT\]$CR\$" "$PKG/init.ini" || fail "init.ini has no clean [INIT] header"
grep -q "^\[FILES\]$CR\$" "$PKG/init.ini" || fail "init.ini has no clean [FILES] header"
if grep -v '^;' "$ini" | grep -q ';'; then fail "init.ini has a ';' after a value"; fi
if grep '^PATH[0-9]*=' "$ini" | tr -d '\r' | grep -q -v '\\$'; then
    fail "init.ini has a PATH without its closing backslash"
fi
for key in TITLE TEXT APPNAME NAME1 NAME2 PATH2 NAME3 BACKUP3; do
    grep -q "^$key=." "$ini" || fail "init.ini has no $key"
done

# The checker reads the sample as tamsork does and finds nothing wrong in
# it, but for the new files, which the package does not hold.
if [ -n "$CHECKER" ]; then
    status=0
    "$CHECKER" --english "$PKG" > "$WORK/check.log" 2>&1 || status=$?
    [ "$status" -le 1 ] || { cat "$WORK/check.log" >&2; fail "tamsork-check could not read the sample (status $status)"; }
    if grep '^init\.ini' "$WORK/check.log" | grep -q -v '\[file-missing\]'; then
        cat "$WORK/check.log" >&2
        fail "tamsork-check warns about the sample init.ini"
    fi
    missing=$(grep -c '^init\.ini:[0-9]*: \[file-missing\]' "$WORK/check.log" || true)
    entries=$(sed -n 's/^file list: \([0-9]*\) entries$/\1/p' "$WORK/check.log")
    [ "$missing" = "$entries" ] && [ "$entries" -gt 0 ] ||
        { cat "$WORK/check.log" >&2; fail "tamsork-check: $missing of $entries new files missing, expected all"; }
fi

# Built again from the same sources, the package is the same, byte for byte.
"$SRC/scripts/release.sh" "$WORK/again" > "$WORK/release-again.log" 2>&1 ||
    { cat "$WORK/release-again.log" >&2; fail "scripts/release.sh failed the second time"; }
cmp -s "$ZIP" "$WORK/again/$NAME.zip" || fail "a second build of the package differs from the first"

echo "release package ok: $ZIP ($(wc -c < "$ZIP") bytes, tamsork.exe $(wc -c < "$PKG/tamsork.exe") bytes)"
