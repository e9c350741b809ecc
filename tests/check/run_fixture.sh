#!/bin/sh
# Runs tamsork-check on one fixture and compares what it found with the
# fixture's "expect" file: its first line "exit <status>", then one line
# "<line> <code>" per warning ("-" for a warning about the whole file, of
# init.ini or readme.txt), in any order; nothing more, nothing less. expected.en.txt / expected.ja.txt,
# when present, must equal the whole output in that language (its first
# line, the folder, shows as <folder>; the line on Windows about this
# machine's install is left out: it depends on the machine). The checker runs in the fixtures'
# folder and gets the fixture's name, or the contents of its "argument"
# file when it has one; in English the option --english follows it.
#
# Usage: run_fixture.sh FIXTURE_DIR CHECKER_COMMAND...
#   (the command may start with a wrapper: wine tamsork-check.exe)
set -u
FIXTURE=$(cd "$1" && pwd)
shift
cd "$FIXTURE/.."
FOLDER=$(basename "$FIXTURE")
[ -f "$FIXTURE/argument" ] && FOLDER=$(cat "$FIXTURE/argument")
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

run() {  # run FLAG COMMAND...: the command with the folder, then FLAG (options go after the folder
         # too); output in $OUT/out, status in $status
    flag=$1
    shift
    "$@" "$FOLDER" $flag > "$OUT/raw" 2> "$OUT/err"
    status=$?
    # The checker always writes something, its report or its error: a run
    # that wrote nothing at all never got to run (the emulator failed to
    # start it). It is tried once more, and said so.
    if [ ! -s "$OUT/raw" ] && [ ! -s "$OUT/err" ]; then
        echo "note: the checker wrote nothing (exit status $status); trying once more" >&2
        "$@" "$FOLDER" $flag > "$OUT/raw" 2> "$OUT/err"
        status=$?
    fi
    tr -d '\r' < "$OUT/raw" | sed '1s/^\([^:]*\): .*/\1: <folder>/; /^on this machine: /d; /^このパソコン: /d' > "$OUT/out"
}

# Everything the checker writes is UTF-8 text.
valid_utf8() { iconv -f UTF-8 -t UTF-8 "$1" > /dev/null 2>&1 || fail "output is not UTF-8"; }

want_exit=$(sed -n '1s/^exit //p' "$FIXTURE/expect")
sed '1d' "$FIXTURE/expect" | LC_ALL=C sort > "$OUT/wanted"

# check LANGUAGE EXACT_FILE LANGUAGE_FLAG COMMAND...: one run in that language, its
# exit status, its warnings and, where EXACT_FILE exists, its whole text.
check() {
    language=$1 exact=$2
    shift 2
    run "$@"
    valid_utf8 "$OUT/out"
    [ "$status" = "$want_exit" ] || {
        cat "$OUT/out" "$OUT/err" >&2
        fail "exit status $status in $language, expected $want_exit"
    }
    sed -n 's/^[a-z]*\.[a-z]*:\([0-9]*\): \[\([a-z0-9-]*\)\].*/\1 \2/p; s/^[a-z]*\.[a-z]*: \[\([a-z0-9-]*\)\].*/- \1/p' "$OUT/out" |
        LC_ALL=C sort > "$OUT/found"
    cmp -s "$OUT/found" "$OUT/wanted" || {
        cat "$OUT/out" "$OUT/err" >&2
        echo "-- found:" >&2; cat "$OUT/found" >&2
        echo "-- expected:" >&2; cat "$OUT/wanted" >&2
        fail "the warnings in $language differ"
    }
    if [ -f "$exact" ]; then
        diff -u "$exact" "$OUT/out" >&2 || fail "the $language output differs"
    fi
}

check English "$FIXTURE/expected.en.txt" --english "$@"
# The default language is Japanese: the same warnings, other words.
check Japanese "$FIXTURE/expected.ja.txt" "" "$@"
echo "ok: $(basename "$FIXTURE") (exit $status, $(wc -l < "$OUT/wanted") warnings)"
