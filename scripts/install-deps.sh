#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need, when they are missing.
#   scripts/install-deps.sh          install what is missing
#   scripts/install-deps.sh --list   print the package list, one a line, and install nothing
# The runtime tools the tests start (the server, Xvfb, the keyring, dbus) are listed by name: no
# build file shows that they are needed.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools libqt6uitools6 libqt6opengl6-dev libgl-dev
    libqt6sql6-sqlite
    libmariadb-dev mariadb-server mariadb-client mariadb-test-data
    qtkeychain-qt6-dev gnome-keyring dbus dbus-x11 libsecret-tools
    libglib2.0-dev libplist-dev qt6-image-formats-plugins
    googletest libgtest-dev
    xvfb x11-apps imagemagick xauth
    cron polkitd pkexec dbus-daemon
    dpkg-dev desktop-file-utils libxml2-utils x11-utils xdotool python3-debian
    openssh-client openssh-server openssl
    galera-4 rsync iproute2
)

if [ "${1:-}" = --list ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Without systemd (a container, a CI machine) the server package must not try to start its own
# service while it is installed; the guard is removed again afterwards.
guard=
if [ ! -e /usr/sbin/policy-rc.d ] && [ "$(id -u)" -eq 0 ] && [ ! -d /run/systemd/system ]; then
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
    chmod +x /usr/sbin/policy-rc.d
    guard=/usr/sbin/policy-rc.d
fi
trap '[ -n "$guard" ] && rm -f "$guard"' EXIT
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
