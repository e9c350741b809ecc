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
    # Xvfb picks a free display itself and tells its number.
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r n <"$fifo" || n=""
    rm -f "$fifo"
    if [ -z "$n" ]; then
        echo "with-wine: Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=":$n"
fi

mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "with-wine: creating the Wine prefix $WINEPREFIX (once)"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
fi
# Marlett draws the caption buttons; this Wine finds its own copy (from
# fonts-wine) only in the prefix's font folder.
if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi
wineserver -p
# No window manager runs on the private display: left managed, every window
# that hides or closes would wait two seconds for one. Wine then draws the
# frames itself.
if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 || true
fi
# Start Wine's own background processes (services, explorer) now, with no
# inherited output: later ones would keep the test runner's pipes open.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
if [ -n "$xvfb_pid" ] && ! grep -q '^"Decorated"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    # No window manager runs on our own Xvfb: Wine then draws the window
    # frames itself, so that screenshots show captions and close boxes.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f </dev/null >/dev/null 2>&1 || true
fi
if ! grep -q '^"\\xff2d\\xff33 \\xff30' "$WINEPREFIX/user.reg" 2>/dev/null; then
    # The Japanese proportional Gothic of Windows, drawn with its IPA
    # counterpart (fonts-ipafont-gothic) instead of a fixed-pitch fallback.
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /t REG_SZ /d IPAPGothic /f </dev/null >/dev/null 2>&1 || true
fi
"$@"
