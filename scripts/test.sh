#!/usr/bin/env bash
# Installs what is missing, builds, starts a sandbox server and runs the whole suite.
#   scripts/test.sh                 normal build in build/
#   VELDRY_SANITIZE=1 scripts/test.sh   AddressSanitizer + UBSan build in build-asan/
# Extra arguments go to ctest (e.g. -R Navigator).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

scripts/install-deps.sh

if [ "${VELDRY_SANITIZE:-0}" = 1 ]; then
    build=${VELDRY_BUILD_DIR:-$here/build-asan}
    sanitize=ON
else
    build=${VELDRY_BUILD_DIR:-$here/build}
    sanitize=OFF
fi
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDRY_SANITIZE=$sanitize
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
# Each run gets its own config, data and runtime folders, so nothing of the user's is touched.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/veldry-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
       XDG_STATE_HOME="$scratch/state" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

scripts/sandbox-server.sh scripts/sandbox-sshd.sh scripts/sandbox-replication.sh scripts/run-ctest.sh "$build" "$jobs" "$@"
