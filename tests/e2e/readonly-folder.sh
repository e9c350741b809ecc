#!/bin/sh
# readonly-folder.sh DIR COMMAND...
# Runs COMMAND with TAMSORK_E2E_READONLY_FOLDER=DIR, a folder that its owner
# may read but not write (mode 0555): Wine gives it a security descriptor
# that lets the player's limited token make no file there, as Program Files
# on Windows. Removes the folder afterwards.
set -eu
dir=$1
shift
if [ -d "$dir" ]; then chmod 0755 "$dir"; rm -rf "$dir"; fi
mkdir -p "$dir"
: > "$dir/unins000.dat"  # an installed game's folder holds its files: an empty one counts as moved
chmod 0555 "$dir"
status=0
TAMSORK_E2E_READONLY_FOLDER="$dir" "$@" || status=$?
chmod 0755 "$dir"
rm -rf "$dir"
exit $status
