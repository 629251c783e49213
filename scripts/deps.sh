#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail
packages=(
    build-essential cmake pkg-config clang clang-format-14 libclang-rt-14-dev ccache curl
    libboost-dev libmariadb-dev mariadb-server mariadb-client
    nlohmann-json3-dev libinih-dev libsodium-dev zlib1g-dev libssl-dev openssl
    libgtest-dev libbenchmark-dev
    qt6-base-dev qt6-qpa-plugins libxcb1-dev xvfb xauth fonts-dejavu-core
    haproxy curl
    # The status page is tested in headless Chromium, /metrics with promtool (in prometheus).
    chromium prometheus
)
# What the package test and scripts/package.sh need: CPack's DEB generator uses dpkg-shlibdeps
# and file; lintian checks the result.
packages+=(dpkg-dev fakeroot file lintian)
# The install check makes a Debian system with debootstrap, keeps it as a zstd tarball, boots it
# with systemd-nspawn, and reads the server's notifications with python3 where it cannot boot.
packages+=(debootstrap systemd-container zstd python3)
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
