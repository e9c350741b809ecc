#!/bin/sh
# high-dpi.sh DPI PREFIX COMMAND...
# Runs COMMAND (the end-to-end tests of the layout) on a screen of DPI dots
# per inch: in the Wine prefix PREFIX of its own (made once), whose
# HKCU\Control Panel\Desktop LogPixels is DPI, with a wineserver of its own
# started after that value is set, on the display this runs on (that of
# scripts/with-wine.sh). The tests read TAMSORK_EXPECT_DPI to check that
# the DPI took effect.
set -eu
dpi=$1
prefix=$2
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
    echo "high-dpi: no display; run under scripts/with-wine.sh" >&2
    exit 1
fi
export WINEPREFIX="$prefix" TAMSORK_DISPLAY="$DISPLAY" TAMSORK_EXPECT_DPI="$dpi" DPI="$dpi"
exec "$root/scripts/with-wine.sh" sh -c '
    value=$(printf "dword:%08x" "$DPI")
    if ! grep -q "^\"LogPixels\"=$value" "$WINEPREFIX/user.reg" 2>/dev/null; then
        wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$DPI" /f </dev/null >/dev/null 2>&1
    fi
    # The DPI is read when the wineserver starts: a new one, with the value.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w
    wineserver -p
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    exec "$@"' high-dpi "$@"
