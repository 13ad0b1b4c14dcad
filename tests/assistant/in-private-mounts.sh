#!/bin/sh
# in-private-mounts.sh PROGRAM [ARGUMENTS...]
# Runs PROGRAM as root in a mount namespace of its own in which /usr/local and /usr/share/man/man1
# are empty tmpfs folders (mount source "veldry-test"), so what the setup steps install there never
# reaches the machine's own folders. Ends with 77 (skipped) where that cannot be done: not root, no
# mount namespaces, or one of the folders is missing (it is not made on the machine for the test).
set -eu
if [ "$(id -u)" != 0 ] || ! unshare --mount --propagation private true 2>/dev/null; then
    echo "skipped: needs root and a mount namespace of its own"
    exit 77
fi
for folder in /usr/local /usr/share/man/man1; do
    if [ ! -d "$folder" ]; then
        echo "skipped: no $folder to mount over"
        exit 77
    fi
done
exec unshare --mount --propagation private -- /bin/sh -euc '
    mount -t tmpfs -o mode=0755 veldry-test /usr/local
    mount -t tmpfs -o mode=0755 veldry-test /usr/share/man/man1
    exec "$@"' in-private-mounts "$@"
