#!/usr/bin/env bash
# run-ctest.sh BUILD_DIR JOBS [CTEST ARGS...]
# Runs ctest inside a private session bus whose keyring is unlocked, so the tests of the real
# Secret Service store have one; without dbus or gnome-keyring those tests skip themselves.
set -euo pipefail
build=$1 jobs=$2
shift 2
if [ -z "${VELDRY_IN_SESSION_BUS:-}" ] && command -v dbus-run-session >/dev/null \
   && command -v gnome-keyring-daemon >/dev/null; then
    export VELDRY_IN_SESSION_BUS=1
    exec dbus-run-session -- "$0" "$build" "$jobs" "$@"
fi
if [ -n "${VELDRY_IN_SESSION_BUS:-}" ]; then
    # The daemon reads the unlock password from standard input and forks into the background.
    eval "$(printf 'veldry-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
    export VELDRY_TEST_SECRET_SERVICE=1
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
