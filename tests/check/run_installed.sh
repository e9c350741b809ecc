#!/bin/sh
# tamsork-check on Windows (under Wine): --installed lists the Inno Setup
# installs of the lookup's three places, and the normal check says whether
# and where the game is found. The uninstall keys are made with reg.exe for
# this run and deleted afterwards.
#
# Usage: run_installed.sh WINE CHECKER.EXE
set -u
WINE=$1
CHECKER=$2
OUT=$(mktemp -d)
ID="tamsork-check-test-$$"
UNINSTALL='SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
fail() { echo "FAIL: $*" >&2; [ -f "$OUT/out" ] && cat "$OUT/out" >&2; exit 1; }

reg() { "$WINE" reg "$@" > /dev/null 2>&1; }
add() {  # add ROOT VIEW KEYNAME DISPLAYNAME APPPATH
    reg add "$1\\$UNINSTALL\\$3" /v DisplayName /t REG_SZ /d "$4" /f "$2" || fail "reg add $1 $3"
    reg add "$1\\$UNINSTALL\\$3" /v "Inno Setup: App Path" /t REG_SZ /d "$5" /f "$2" || fail "reg add $1 $3"
}
cleanup() {
    reg delete "HKLM\\$UNINSTALL\\{$ID-32}_is1" /f /reg:32
    reg delete "HKLM\\$UNINSTALL\\$ID-64_is1" /f /reg:64
    reg delete "HKCU\\$UNINSTALL\\$ID-cu_IS1" /f
    reg delete "HKCU\\$UNINSTALL\\$ID-not-inno" /f
    reg delete "HKCU\\$UNINSTALL\\$ID-한_is1" /f
    reg delete "HKCU\\$UNINSTALL\\$ID-folders_is1" /f
    rm -rf "$OUT"
}
trap cleanup EXIT

add HKLM /reg:32 "{$ID-32}_is1" "チェック用ゲーム 32" 'C:\Games\Check32'
add HKLM /reg:64 "$ID-64_is1" "Check game 64" 'C:\Program Files\Check64'
add HKCU /reg:64 "$ID-cu_IS1" "Check game for one user" 'C:\Users\Player\Check'
add HKCU /reg:64 "$ID-not-inno" "Not an Inno Setup install" 'C:\Other'
# Names outside code page 932, as any install on a Korean or Western Windows.
add HKCU /reg:64 "$ID-한_is1" "게임 é 𠮷" 'C:\Games\한국 é'

# --installed: each install once, in its place, with its APPNAME.
"$WINE" "$CHECKER" --english --installed > "$OUT/raw" 2>&1
status=$?
tr -d '\r' < "$OUT/raw" > "$OUT/out"
[ "$status" = 0 ] || fail "--installed exited with $status"
block() {  # block KEYID: the lines of the install whose APPNAME is KEYID
    awk -v id="  APPNAME=$1" '$0 == id { on = 1; print prev; print; next } on && /^$/ { exit } on { print } { prev = $0 }' "$OUT/out"
}
block "{$ID-32}" > "$OUT/b32"
grep -qx 'チェック用ゲーム 32' "$OUT/b32" || fail "display name of the 32-bit install"
grep -qF "AppId={{$ID-32}" "$OUT/b32" || fail "the .iss spelling of an id with a brace"
grep -qx '  install folder: C:\\Games\\Check32' "$OUT/b32" || fail "install folder of the 32-bit install"
grep -qx '  place: HKEY_LOCAL_MACHINE (32-bit view)' "$OUT/b32" || fail "place of the 32-bit install"
block "$ID-64" > "$OUT/b64"
grep -qx '  install folder: C:\\Program Files\\Check64' "$OUT/b64" || fail "install folder of the 64-bit install"
grep -qx '  place: HKEY_LOCAL_MACHINE (64-bit view)' "$OUT/b64" || fail "place of the 64-bit install"
grep -q 'AppId=' "$OUT/b64" && fail "an id without a brace has no .iss note"
block "$ID-cu" > "$OUT/bcu"
grep -qx '  place: HKEY_CURRENT_USER' "$OUT/bcu" || fail "place of the per-user install (key ending _IS1)"
block "$ID-한" > "$OUT/bko"
grep -qx '게임 é 𠮷' "$OUT/bko" || fail "display name outside code page 932"
grep -qx '  install folder: C:\\Games\\한국 é' "$OUT/bko" || fail "install folder outside code page 932"
[ "$(grep -c "APPNAME=.*$ID" "$OUT/out")" = 4 ] || fail "each install once, the key without _is1 not at all"

# The normal check says where the game is found, by the lookup's own search;
# the update folder's name is outside code page 932 (the folder is read all
# the same, and its file found).
UP="$OUT/update 한국 é"
mkdir "$UP"
printf '[INIT]\r\nAPPNAME=%s-64\r\n[FILES]\r\nNAME1=a.dat\r\n' "$ID" > "$UP/init.ini"
printf 'x\r\n' > "$UP/a.dat"
printf 'readme\r\n' > "$UP/readme.txt"
"$WINE" "$CHECKER" --english "$(winepath -w "$UP")" > "$OUT/raw" 2>&1
status=$?
tr -d '\r' < "$OUT/raw" > "$OUT/out"
[ "$status" = 0 ] || fail "check exited with $status"
grep -qF "on this machine: the game is found, installed in C:\\Program Files\\Check64  key: HKEY_LOCAL_MACHINE\\$UNINSTALL\\$ID-64_is1 (64-bit view)" "$OUT/out" ||
    fail "the install found on this machine"
grep -q 'new file=present' "$OUT/out" || fail "the file of a folder named outside code page 932"

printf '[INIT]\r\nAPPNAME=%s-absent\r\n[FILES]\r\nNAME1=a.dat\r\n' "$ID" > "$UP/init.ini"
"$WINE" "$CHECKER" "$(winepath -w "$UP")" > "$OUT/raw" 2>&1
status=$?
tr -d '\r' < "$OUT/raw" > "$OUT/out"
[ "$status" = 0 ] || fail "check of an absent game exited with $status"
grep -q '^このパソコン: ゲームは見つかりませんでした' "$OUT/out" || fail "the game not found on this machine"
# A target folder that the install lacks is named, unless its entry makes it.
mkdir -p "$OUT/install/data"
add HKCU /reg:64 "$ID-folders_is1" "Check game with folders" "$(winepath -w "$OUT/install")"
printf '[INIT]\r\nAPPNAME=%s-folders\r\n[FILES]\r\nNAME1=a.dat\r\nPATH1=data\\\r\nNAME2=a.dat\r\nPATH2=data\\dlc\\\r\nNAME3=a.dat\r\nPATH3=data\\new\\deep\\\r\nNEWFOLDER3=1\r\nNAME4=a.dat\r\n' "$ID" > "$UP/init.ini"
"$WINE" "$CHECKER" "$(winepath -w "$UP")" --english > "$OUT/raw" 2>&1
status=$?
tr -d '\r' < "$OUT/raw" > "$OUT/out"
[ "$status" = 1 ] || fail "check of a missing folder exited with $status"
[ "$(grep -c '\[new-folder\]' "$OUT/out")" = 1 ] || fail "one missing folder without NEWFOLDER"
grep -q '^init.ini:6: \[new-folder\] .*\\data\\dlc\\.*NEWFOLDER2=1' "$OUT/out" || fail "the missing folder named, with its fix"
echo "ok: --installed and the install on this machine"
