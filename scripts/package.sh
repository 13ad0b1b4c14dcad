#!/usr/bin/env bash
# Builds the Debian package of the suite from this checkout (install prefix /usr) and prints its
# path. The package is left in build-package/ (or VELDRY_PACKAGE_DIR).
#   scripts/package.sh
#   sudo apt install ./build-package/veldry_*.deb
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

scripts/install-deps.sh

build=${VELDRY_PACKAGE_DIR:-$here/build-package}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DVELDRY_BUILD_TESTS=OFF -DVELDRY_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
rm -f "$build"/veldry_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/veldry_*.deb)
echo "$deb"
