#!/bin/sh
# windows-text.sh SOURCE TARGET
# Writes a text kept in the repository as UTF-8 (LF line ends) as Windows
# expects init.ini and readme.txt: code page 932 (Shift-JIS), CR LF, no
# byte-order mark. Fails, leaving no TARGET, on any character that code
# page 932 can't hold: nothing is dropped or replaced silently.
set -eu
[ -f "$1" ] || { echo "windows-text: $1 is missing" >&2; exit 1; }
tmp="$2.crlf.$$"
trap 'rm -f "$tmp"' EXIT
sed 's/\r*$/\r/' "$1" > "$tmp"
if ! iconv -f UTF-8 -t CP932 "$tmp" > "$2"; then
    rm -f "$2"
    echo "windows-text: $1 holds a character that code page 932 can't hold" >&2
    exit 1
fi
