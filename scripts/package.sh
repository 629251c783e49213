#!/usr/bin/env bash
# Builds the Debian packages quorvi-server_<version>_amd64.deb and
# quorvi-server-window_<version>_amd64.deb in release mode and checks them with lintian; prints
# their paths, the server's first. Usage: scripts/package.sh [OUTPUT_FOLDER]   (default: dist/)
# QUORVI_PACKAGE_BUILD names the build folder (default build-package/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/dist}")
cd "$root"
scripts/deps.sh package

build=${QUORVI_PACKAGE_BUILD:-$root/build-package}
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVI_TESTS=OFF -DQUORVI_BENCH=OFF \
    -DQUORVI_SANITIZE=OFF -DQUORVI_WINDOW=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target srvquorvi quorvi-call quorvi-compare \
    quorvi_window_module quorvi_package_changelog
mkdir -p "$out"
scripts/make_deb.sh "$build" "$out"
