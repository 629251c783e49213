#!/usr/bin/env bash
# Installs the Debian packages one use of the project needs, only those that are missing.
# Usage: scripts/deps.sh [run|package|test]   (without a use: test, which holds every list)
#   run       building the server and running it on its private database (scripts/run.sh)
#   package   that, the control window's Qt 6 and the tools that make and check the .deb
#             (scripts/package.sh)
#   test      that and what the tests, the install check, the cluster check and the
#             benchmarks add (scripts/test.sh and the scripts under bench/)
# QUORVI_DEPS_EXTRA adds packages of the caller's own (a benchmark's load generator).
set -euo pipefail
use=${1:-test}

# The server and quorvi-call, built without the control window, and MariaDB's server and
# client programs for the private databases (not mariadb-server, whose system service would
# start and be enabled beside them).
run_packages=(
    build-essential cmake pkg-config ccache
    libboost-dev libmariadb-dev mariadb-server-core mariadb-client
    nlohmann-json3-dev libinih-dev libsodium-dev zlib1g-dev libssl-dev libxcb1-dev
)
# The control window (its own package, quorvi-server-window).
window_packages=(qt6-base-dev)
# CPack's DEB generator uses dpkg-shlibdeps and file; lintian checks the result.
package_packages=(dpkg-dev fakeroot file lintian)
test_packages=(
    clang clang-format-14 libclang-rt-14-dev libgtest-dev libbenchmark-dev openssl curl
    # The window's tests run on a virtual display.
    qt6-qpa-plugins xvfb xauth fonts-dejavu-core
    haproxy
    # The status page is tested in headless Chromium, /metrics with promtool (in prometheus).
    chromium prometheus
    # The install check makes a Debian system with debootstrap, keeps it as a zstd tarball,
    # boots it with systemd-nspawn, and reads the server's notifications with python3 where it
    # cannot boot.
    debootstrap systemd-container zstd python3
    # The Galera check (scripts/cluster.sh --galera, which also asks for mariadb-server: its
    # state-transfer scripts): the provider, full state transfer, the nodes' health checks.
    galera-4 mariadb-backup socat
)
case $use in
    run) packages=("${run_packages[@]}") ;;
    package) packages=("${run_packages[@]}" "${window_packages[@]}" "${package_packages[@]}") ;;
    test)
        packages=("${run_packages[@]}" "${window_packages[@]}" "${package_packages[@]}"
            "${test_packages[@]}")
        ;;
    *)
        echo "usage: scripts/deps.sh [run|package|test]" >&2
        exit 2
        ;;
esac
[ "${QUORVI_DEPS_EXTRA:-}" ] && read -r -a extra <<<"$QUORVI_DEPS_EXTRA" && packages+=("${extra[@]}")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}" >&2
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    # The package's own service is not wanted: the scripts start a private server.
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
