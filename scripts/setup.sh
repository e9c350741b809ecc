#!/bin/sh
# Installs what the build and the tests need on a Debian 12 machine.
# Idempotent: packages already present are not touched, the locale is
# generated once. Needs root (or sudo) only when something is missing.
set -eu

PACKAGES="cmake make g++ clang libclang-rt-14-dev git ca-certificates
 googletest libgtest-dev libbenchmark-dev libinih-dev nettle-dev
 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
 wine wine64 fonts-wine xvfb xauth x11-utils locales fonts-ipafont-gothic imagemagick
 zip unzip file"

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
echo "setup: ok"
