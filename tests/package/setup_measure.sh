#!/usr/bin/env bash
# Measures what the README's two set-up commands install on a fresh Debian 12: for each of
# `scripts/deps.sh run` (scripts/run.sh) and `scripts/deps.sh test` (scripts/test.sh), a fresh
# copy of a minimal Debian 12 (debootstrap minbase, nothing added), this checkout copied in,
# and the list installed in it from the mirror: how many packages, how much was fetched, how
# long it took. With --build it also times run.sh's release build after the run list and
# starts run.sh's private database with what the run list installed.
#
# Usage: tests/package/setup_measure.sh [--build]   (as root; needs debootstrap and the mirror)
# The minimal system is kept as a tarball in ~/.cache/quorvi-package-root; the packages are
# fetched anew for each list, so the times include the downloads from the mirror.
#   QUORVI_DEBIAN_MIRROR   the Debian mirror (default http://deb.debian.org/debian)
set -euo pipefail

if [ "${QUORVI_MEASURE_NS:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "setup_measure.sh: it must run as root" >&2; exit 77; }
    exec env QUORVI_MEASURE_NS=1 unshare --mount --propagation private --pid --fork \
        --mount-proc --kill-child=TERM -- "$0" "$@"
fi

src=$(cd "$(dirname "$0")/../.." && pwd)
build=0
[ "${1:-}" = --build ] && build=1
mirror=${QUORVI_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security_mirror=${QUORVI_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
cache=${QUORVI_PACKAGE_ROOT_CACHE:-$HOME/.cache/quorvi-package-root}
key=$(printf '%s\n' 1 bookworm minbase "$mirror" "$security_mirror" | sha256sum | cut -c1-16)
base=$cache/bookworm-minbase-fresh-$key.tar.zst
work=$(mktemp -d /var/tmp/quorvi-setup-measure.XXXXXX)
# Detaches every mount below a folder, so that removing it can only remove its own files.
unmount_below() {
    findmnt -rn -o TARGET | { grep -F "$1/" || true; } | sort -r | xargs -r umount -l
}
trap 'unmount_below "$work"; rm -rf --one-file-system "$work"' EXIT

mount_kernel_fs() {
    mount -t proc proc "$1/proc"
    mount -t tmpfs -o mode=755,size=1m tmpfs "$1/dev"
    local node name major minor
    for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
        IFS=: read -r name major minor <<<"$node"
        mknod -m 666 "$1/dev/$name" c "$major" "$minor"
    done
    ln -s /proc/self/fd "$1/dev/fd"
    mkdir "$1/dev/pts" "$1/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$1/dev/pts"
    mount -t tmpfs tmpfs "$1/tmp"
}

mkdir -p "$cache"
if [ ! -f "$base" ]; then
    echo "making a minimal Debian 12 with debootstrap (once)" >&2
    debootstrap --variant=minbase bookworm "$work/make" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -n 20 "$work/debootstrap.log" >&2; exit 1; }
    cat >"$work/make/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security_mirror bookworm-security main
EOF
    echo 'Acquire::Check-Valid-Until "false";' >"$work/make/etc/apt/apt.conf.d/99snapshot"
    rm -rf "$work/make/var/cache/apt/archives/"*.deb
    tar -C "$work/make" --numeric-owner --xattrs -cf - . | zstd -q -T2 -o "$base.part"
    mv "$base.part" "$base"
    rm -rf --one-file-system "$work/make"
fi

# measure USE: the list installed into a fresh copy; prints one line of figures.
measure() {
    local use=$1 root=$work/$1
    mkdir "$root"
    zstd -dc "$base" | tar -C "$root" --numeric-owner --xattrs -xf -
    mount_kernel_fs "$root"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # A chroot runs no services: policy-rc.d keeps the maintainer scripts from trying.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    mkdir "$root/src"
    (cd "$src" && git ls-files -co --exclude-standard | grep -v '^build' | tar -cf - -T -) |
        tar -C "$root/src" -xf -
    in_root() {
        chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
            HOME=/root "$@"
    }
    local before after fetched started seconds
    before=$(in_root dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed')
    started=$SECONDS
    in_root sh -c "cd /src && scripts/deps.sh $use" >"$work/$use.log" 2>&1 ||
        { tail -n 30 "$work/$use.log" >&2; return 1; }
    seconds=$((SECONDS - started))
    after=$(in_root dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed')
    fetched=$(du -sm "$root/var/cache/apt/archives" | cut -f1)
    echo "deps.sh $use: $((after - before)) packages installed ($before before), ${fetched} MB" \
        "fetched, ${seconds} s (apt-get update, download and install)"
    if [ "$use" = run ] && [ "$build" = 1 ]; then
        started=$SECONDS
        in_root sh -c 'cd /src && cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release \
            -DQUORVI_TESTS=OFF -DQUORVI_WINDOW=OFF >/dev/null &&
            cmake --build build-release -j "$(nproc)"' >"$work/build.log" 2>&1 ||
            { tail -n 30 "$work/build.log" >&2; return 1; }
        echo "run.sh's release build after it: $((SECONDS - started)) s on $(nproc) cores" \
            "(empty compiler cache)"
        # run.sh's private database, from the run list's MariaDB programs alone; the chroot
        # shares this machine's network, so its port is claimed like the tests' ones.
        . "$src/scripts/ports.sh"
        port_claim db_port
        in_root bash -c "cd /src && . scripts/db.sh && db_start /tmp/db $db_port &&
            db_sql /tmp/db -N -e 'SELECT VERSION()' && db_stop /tmp/db" \
            >"$work/db.log" 2>&1 || { tail -n 30 "$work/db.log" >&2; return 1; }
        echo "the private database starts and answers: MariaDB $(tail -n 1 "$work/db.log")"
    fi
    unmount_below "$root"
    rm -rf --one-file-system "$root"
}
measure run
measure test
