#!/bin/sh
# small-disk.sh DIR COMMAND...
# Mounts a 1 MiB tmpfs on DIR, runs COMMAND with TAMSORK_SMALL_DISK=DIR, and
# unmounts it again. Where mounting is refused, COMMAND runs without the
# variable and the test says why it skipped.
set -u
dir=$1
shift
mkdir -p "$dir"
if mount -t tmpfs -o size=1m tmpfs "$dir" 2>/dev/null; then
    TAMSORK_SMALL_DISK=$dir "$@"
    status=$?
    umount "$dir"
else
    echo "small-disk: mounting a tmpfs on $dir was refused; the disk-full test skips"
    TAMSORK_SMALL_DISK_REFUSED=1 "$@"
    status=$?
fi
rmdir "$dir" 2>/dev/null
exit $status
