# The set-up shared by the round trips (round_trip.sh, delta_round_trip.sh,
# played_round_trip.sh), sourced after setting
#   BUILD  the win64 build tree (absolute)
#   WORK   the scratch folder of the round trip, made anew and entered
#   ID     the game's application id (a GUID without braces)
# and run on with-wine.sh's display and prefix. It gives:
#   fail MESSAGE        prints it and ends the script
#   put PATH TEXT       a file holding TEXT, its folders made
#   maker OUT ARGS...   tamsork-make --appid {ID} --exe tamsork.exe ARGS...,
#                       OUT.txt its output; fails the script when it fails
#   register FOLDER [VERSION]
#                       the game's uninstall entry (HKLM, 32-bit view) naming
#                       FOLDER, with DisplayVersion VERSION when given;
#                       removed when the script ends
#   shown_version       the entry's DisplayVersion as reg.exe reads it
#   run EXPECTED [HELD] runs round_trip_run.exe on the update folder
#                       ${UPDATE:-update}, holding HELD open when given;
#                       EXPECTED is the status at the end, ROUND_TRIP_BOX
#                       (when set) a text of the box awaited after it; its
#                       output in run.txt
#   snapshot            every file of game/ with its size and time, every
#                       folder by name (a folder's own time changes when
#                       the run's staging folder comes and goes in it)
KEY="HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{$ID}_is1"
fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup() { wine reg delete "$KEY" /reg:32 /f > /dev/null 2>&1; }
trap cleanup EXIT

rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK" || fail "cd $WORK"

put() { mkdir -p "$(dirname "$1")" && printf '%s' "$2" > "$1"; }

maker() {
    out=$1
    shift
    wine "$BUILD/tools/make/tamsork-make.exe" --appid "{{$ID}" --exe "$(winepath -w "$BUILD/src/win32/tamsork.exe")" \
        "$@" > "$out.txt" 2>&1 || { tr -d '\r' < "$out.txt" >&2; fail "tamsork-make ($out)"; }
}

register() {
    wine reg add "$KEY" /v "Inno Setup: App Path" /t REG_SZ /d "$(winepath -w "$1")" /reg:32 /f > /dev/null ||
        fail "reg add"
    if [ -n "${2:-}" ]; then
        wine reg add "$KEY" /v DisplayVersion /t REG_SZ /d "$2" /reg:32 /f > /dev/null || fail "reg add DisplayVersion"
    fi
}

shown_version() {
    wine reg query "$KEY" /v DisplayVersion /reg:32 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *DisplayVersion *REG_SZ *//p'
}

run() {
    start=$(date +%s%N)
    ROUND_TRIP_UPDATE=$(winepath -w "${UPDATE:-update}") ROUND_TRIP_EXPECT=$1 \
        ROUND_TRIP_HOLD=${2:+$(winepath -w "$2")} ROUND_TRIP_BOX=${ROUND_TRIP_BOX:-} \
        wine "$BUILD/tests/make/round_trip_run.exe" --gtest_brief=1 < /dev/null > run.txt 2>&1
    result=$?
    tr -d '\r' < run.txt
    echo "(the run took $(( ($(date +%s%N) - start) / 1000000 )) ms, the tool's start and end included)"
    [ "$result" = 0 ] || { ls -lR game >&2; fail "the run did not end as expected ($1)"; }
}

snapshot() { (cd game && { find . -type f -printf '%p %s %T@\n'; find . -type d -printf '%p/\n'; } | LC_ALL=C sort); }
