#!/bin/sh
# The query mode on a table: tamsork-check --query init.ini answers
# queries.txt with exactly answers.txt; a malformed query ends it with
# status 2 after the answers before it.
#
# Usage: run_query.sh TABLE_DIR CHECKER_COMMAND...
set -u
cd "$1"
shift
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$@" --query init.ini < queries.txt > "$OUT/answers" 2> "$OUT/err"
status=$?
[ "$status" = 0 ] || { cat "$OUT/err" >&2; fail "exit status $status"; }
tr -d '\r' < "$OUT/answers" | diff -u answers.txt - >&2 || fail "answers differ"

for bad in 'X\tINIT\tTEXT\t' 'S\tINIT' 'I\tNUMBERS\thex\tten'; do
    printf "S\tINIT\tAPPNAME\t\n$bad\nS\tINIT\tAPPNAME\t\n" | "$@" --query init.ini > "$OUT/answers" 2> /dev/null
    status=$?
    [ "$status" = 2 ] || fail "query '$bad': exit status $status, expected 2"
    [ "$(tr -d '\r' < "$OUT/answers")" = "$(sed -n 2p answers.txt)" ] || fail "query '$bad': the line before it was not answered alone"
done
"$@" --query missing.ini < /dev/null > /dev/null 2>&1
[ $? = 2 ] || fail "a missing file does not give status 2"
echo "ok: $(wc -l < answers.txt) queries"
