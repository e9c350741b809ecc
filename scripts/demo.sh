#!/bin/sh
# Shows tamsork at work on a demo game, in a scratch Wine prefix:
#  1. installs what is missing (scripts/setup.sh) and builds tamsork.exe
#     (win64, the build that runs here);
#  2. "installs" the demo game as its Inno Setup installer leaves it: an
#     install folder with the old files under build/demo/Program Files, and
#     the uninstall key HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\
#     Uninstall\<AppId>_is1 in the 32-bit view of the registry, whose value
#     "Inno Setup: App Path" names that folder without a trailing backslash;
#  3. lays out the update folder build/demo/update as a publisher ships it:
#     tamsork.exe, init.ini and readme.txt (Shift-JIS, CR LF) and the new
#     files, some with Japanese names, one marked for a backup;
#  4. starts tamsork there: on your display when $DISPLAY works (close it to
#     end the demo), otherwise on a private Xvfb, where a walk-through presses
#     アップデート, answers はい to the backup question and closes the tool,
#     saving build/demo/screenshot.png, backup-question.png and done.png, and
#     the script checks that the game was updated and the backup taken.
# Every run starts from a fresh game and update folder; the prefix
# build/demo/prefix is made once and reused.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEMO=$ROOT/build/demo
GAME="$DEMO/Program Files/デモゲーム"
UPDATE=$DEMO/update
APPID='{8A3D6C2E-5B1F-4E7A-9C0D-2F4B6A8E1C3D}'
UNINSTALL="HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${APPID}_is1"

# Windows text from the UTF-8 sources: CR LF, code page 932.
windows_text() { "$ROOT/scripts/windows-text.sh" "$1" "$2"; }

# A small file that says which version it is.
file_of() {
    mkdir -p "$(dirname "$1")"
    printf '%s\r\n' "$2" > "$1"
}

inside_wine() {
    # Step 2, the registry part, as Inno Setup writes it (32-bit view).
    app=$(winepath -w "$GAME")
    wine reg delete "$UNINSTALL" /reg:32 /f >/dev/null 2>&1 || true
    reg() { wine reg add "$UNINSTALL" /reg:32 /f "$@" >/dev/null; }
    reg /v "Inno Setup: Setup Version" /t REG_SZ /d "6.2.2"
    reg /v "Inno Setup: App Path" /t REG_SZ /d "$app"
    reg /v "InstallLocation" /t REG_SZ /d "$app\\"
    reg /v "Inno Setup: Icon Group" /t REG_SZ /d "デモゲーム"
    reg /v "Inno Setup: Language" /t REG_SZ /d "japanese"
    reg /v "DisplayName" /t REG_SZ /d "デモゲーム バージョン 1.0"
    reg /v "DisplayVersion" /t REG_SZ /d "1.0"
    reg /v "Publisher" /t REG_SZ /d "デモ工房"
    reg /v "UninstallString" /t REG_SZ /d "\"$app\\unins000.exe\""
    reg /v "QuietUninstallString" /t REG_SZ /d "\"$app\\unins000.exe\" /SILENT"
    printf "demo: game installed in %s\n" "$app"

    # Step 4.
    cd "$UPDATE"
    if [ -n "${TAMSORK_DISPLAY:-}" ]; then
        echo "demo: tamsork runs on your display; close it to end the demo"
        wine tamsork.exe
        echo "demo: tamsork ended with exit code $?"
        return
    fi
    # No display to watch: walk through the update as a user would (press
    # アップデート, answer はい to the backup question, close), saving a
    # picture of each step, then check what happened to the game.
    DEMO_UPDATE_FOLDER=$(winepath -w "$UPDATE") DEMO_PICTURES_FOLDER=$(winepath -w "$DEMO") \
        wine "$ROOT/build/win64/demo/demo_walkthrough.exe" --gtest_brief=1 </dev/null
    echo "demo: pictures saved as $DEMO/screenshot.png, backup-question.png, done.png"
    check() {
        if [ "$(tr -d '\r' < "$1")" = "$2" ]; then
            echo "demo:   ok  $(basename "$1"): $2"
        else
            echo "demo:   FAILED $1: expected \"$2\", found \"$(tr -d '\r' < "$1" 2>/dev/null)\"" >&2
            return 1
        fi
    }
    echo "demo: the game after the update:"
    check "$GAME/DemoGame.exe" "DemoGame 1.1"
    check "$GAME/data/stage01.dat" "stage 1, version 1.1"
    check "$GAME/data/ステージ2.dat" "stage 2, version 1.1"
    check "$GAME/表示設定.dat" "display settings of version 1.1"
    check "$GAME/backup.表示設定.dat" "display settings the player made"
}

if [ "${1:-}" = "--inside-wine" ]; then
    inside_wine
    exit 0
fi

cd "$ROOT"
./scripts/setup.sh
echo "== build win64"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j 2 --target tamsork demo_walkthrough

# Step 2, the files: the game as version 1.0 left it.
rm -rf "$DEMO/Program Files" "$UPDATE"
file_of "$GAME/DemoGame.exe" "DemoGame 1.0"
file_of "$GAME/data/stage01.dat" "stage 1, version 1.0"
file_of "$GAME/data/ステージ2.dat" "stage 2, version 1.0"
file_of "$GAME/表示設定.dat" "display settings the player made"
file_of "$GAME/unins000.exe" "the uninstaller"
file_of "$GAME/unins000.dat" "the uninstaller's log"

# Step 3: the update folder.
mkdir -p "$UPDATE"
cp build/win64/src/win32/tamsork.exe "$UPDATE/"
windows_text demo/init.ini.utf8 "$UPDATE/init.ini"
windows_text demo/readme.txt.utf8 "$UPDATE/readme.txt"
file_of "$UPDATE/DemoGame.exe" "DemoGame 1.1"
file_of "$UPDATE/stage01.dat" "stage 1, version 1.1"
file_of "$UPDATE/ステージ2.dat" "stage 2, version 1.1"
file_of "$UPDATE/表示設定.dat" "display settings of version 1.1"
echo "demo: update folder $UPDATE"

export WINEPREFIX="$DEMO/prefix"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    export TAMSORK_DISPLAY="$DISPLAY"
else
    unset TAMSORK_DISPLAY
fi
exec ./scripts/with-wine.sh sh "$0" --inside-wine
