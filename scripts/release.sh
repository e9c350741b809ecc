#!/bin/sh
# Builds the release package dist/tamsork-<version>.zip for publishers:
#   tamsork-<version>/tamsork.exe        the 32-bit release build, stripped
#   tamsork-<version>/tamsork-check.exe  the init.ini checker (32-bit console), stripped
#   tamsork-<version>/tamsork-make.exe   the maker of an update from two builds (32-bit console), stripped
#   tamsork-<version>/init.ini           sample configuration (Shift-JIS, CR LF)
#   tamsork-<version>/readme.txt         sample readme (Shift-JIS, CR LF)
#   tamsork-<version>/docs/guide.ja.md   the guide for publishers (Japanese)
#   tamsork-<version>/docs/guide.en.md   the same in English
# The version is the one of project() in CMakeLists.txt.
#
# Usage: scripts/release.sh [output-folder]      (default: dist)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
OUT=${1:-dist}
TRIPLE=i686-w64-mingw32

VERSION=$(sed -n 's/^project(tamsork VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "$VERSION" ]; then
    echo "release: no project(tamsork VERSION x.y.z) in CMakeLists.txt" >&2
    exit 1
fi
NAME=tamsork-$VERSION

./scripts/setup.sh
echo "== build win32 (release)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j 2
EXE=build/win32/src/win32/tamsork.exe
[ -f "$EXE" ] || { echo "release: $EXE was not built" >&2; exit 1; }

# One time for everything the package dates: the last commit's, or
# SOURCE_DATE_EPOCH when set. strip writes it into the PE header too.
EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH=$EPOCH

STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
PKG=$STAGE/$NAME
mkdir -p "$PKG/docs"

# The samples are kept in the repository as UTF-8 with LF line ends; the
# package gets them as Windows expects them (scripts/windows-text.sh).
to_windows_text() { "$ROOT/scripts/windows-text.sh" "$1" "$2"; }

cp "$EXE" "$PKG/tamsork.exe"
"$TRIPLE-strip" "$PKG/tamsork.exe"
to_windows_text dist-files/init.ini.utf8 "$PKG/init.ini"
to_windows_text dist-files/readme.txt.utf8 "$PKG/readme.txt"
cp docs/guide.ja.md docs/guide.en.md "$PKG/docs/"
# zstd's licence (BSD-3) goes with the programs built on it (the deltas).
cp third_party/zstd/LICENSE "$PKG/docs/zstd-LICENSE.txt"
ENTRIES="tamsork.exe init.ini readme.txt docs/guide.ja.md docs/guide.en.md docs/zstd-LICENSE.txt"

# The publishers' init.ini checker, a console program of the same build.
CHECK=build/win32/tools/check/tamsork-check.exe
[ -f "$CHECK" ] || { echo "release: $CHECK was not built" >&2; exit 1; }
cp "$CHECK" "$PKG/tamsork-check.exe"
"$TRIPLE-strip" "$PKG/tamsork-check.exe"
ENTRIES="$ENTRIES tamsork-check.exe"

# The publishers' maker, beside the checker and the tamsork.exe it copies.
MAKE=build/win32/tools/make/tamsork-make.exe
[ -f "$MAKE" ] || { echo "release: $MAKE was not built" >&2; exit 1; }
cp "$MAKE" "$PKG/tamsork-make.exe"
"$TRIPLE-strip" "$PKG/tamsork-make.exe"
ENTRIES="$ENTRIES tamsork-make.exe"

# The same sources give the same zip: fixed timestamps, a fixed order of
# entries, no extra attributes.
find "$PKG" -exec touch -d "@$EPOCH" {} +

mkdir -p "$OUT"
ZIP=$(cd "$OUT" && pwd)/$NAME.zip
rm -f "$ZIP"
(
    cd "$STAGE"
    set --
    for e in $ENTRIES; do set -- "$@" "$NAME/$e"; done
    TZ=UTC zip -q -X -D "$ZIP" "$@"
)
echo "release: $ZIP"
unzip -l "$ZIP"
