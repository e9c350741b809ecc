#!/bin/sh
# Installs what the build and the tests need on a Debian 12 machine.
# Idempotent: packages already present are not touched, the locale is
# generated once. Needs root (or sudo) only when something is missing.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)

PACKAGES="cmake make g++ clang libclang-rt-14-dev git ca-certificates
 googletest libgtest-dev libbenchmark-dev libinih-dev nettle-dev
 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
 wine wine64 fonts-wine xvfb xauth x11-utils locales fonts-ipafont-gothic imagemagick
 zip unzip file dpkg-dev"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    echo "setup: generating ja_JP.UTF-8"
    if ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo 'ja_JP.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    $SUDO locale-gen ja_JP.UTF-8 >/dev/null
fi
# zstd's sources (BSD-3), built by CMake for every preset (the binary
# deltas): fetched once from Debian's own sources into third_party/ (ignored
# by git). A deb-src list of our own is added for the fetch only, then
# removed, and the package lists restored with a plain apt-get update.
ZSTD_DIR="$ROOT/third_party/zstd"
if [ ! -f "$ZSTD_DIR/lib/zstd.h" ]; then
    echo "setup: fetching zstd's sources (apt-get source zstd)"
    SRC_LIST=/etc/apt/sources.list.d/tamsork-deb-src.sources
    $SUDO tee "$SRC_LIST" >/dev/null <<'LIST'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST
    FETCH="$ROOT/third_party/.fetch"
    rm -rf "$FETCH"
    mkdir -p "$FETCH"
    status=0
    $SUDO apt-get update -qq && (cd "$FETCH" && apt-get source -qq zstd >/dev/null 2>&1) || status=$?
    $SUDO rm -f "$SRC_LIST"
    $SUDO apt-get update -qq
    if [ "$status" -ne 0 ]; then
        rm -rf "$FETCH"
        echo "setup: apt-get source zstd failed" >&2
        exit 1
    fi
    unpacked=$(find "$FETCH" -mindepth 1 -maxdepth 1 -type d -name '*zstd-*' | head -n 1)
    [ -n "$unpacked" ] && [ -f "$unpacked/lib/zstd.h" ] || { echo "setup: zstd's sources not unpacked" >&2; exit 1; }
    rm -rf "$ZSTD_DIR"
    mv "$unpacked" "$ZSTD_DIR"
    rm -rf "$FETCH"
fi
echo "setup: ok"
