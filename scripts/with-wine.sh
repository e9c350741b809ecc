#!/bin/sh
# with-wine.sh COMMAND [ARGS...]
# Runs COMMAND with a private Wine environment: an Xvfb display of its own
# (unless TAMSORK_DISPLAY names one to use), the Wine prefix under the build
# tree (created once, then reused), one persistent wineserver for it, the
# Japanese locale. Stops exactly what it started, also when COMMAND fails.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$ROOT/build/wineprefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export LANG=ja_JP.UTF-8
export LC_ALL=ja_JP.UTF-8

xvfb_pid=""
cleanup() {
    status=$?
    trap - EXIT INT TERM
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    exit $status
}
trap cleanup EXIT INT TERM

if [ -n "${TAMSORK_DISPLAY:-}" ]; then
    export DISPLAY="$TAMSORK_DISPLAY"
else
    n=90
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    i=0
    until xdpyinfo >/dev/null 2>&1; do
        i=$((i + 1))
        if [ $i -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
            echo "with-wine: Xvfb did not start on $DISPLAY" >&2
            exit 1
        fi
        sleep 0.1
    done
fi

mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "with-wine: creating the Wine prefix $WINEPREFIX (once)"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
fi
wineserver -p
# Start Wine's own background processes (services, explorer) now, with no
# inherited output: later ones would keep the test runner's pipes open.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
"$@"
