#!/usr/bin/env bash
# Installs the Debian packages on a throwaway Debian 12 system and runs them as an administrator
# would: apt installs quorvi-server with its dependencies and without Qt, the maintainer
# scripts set up the user, the settings' owners and modes, the password key and the unit;
# quorvi-server-window adds the control window and its libraries; systemd starts, reloads and
# stops the service against a MariaDB server in the same system; a reinstall and an upgrade of
# both keep the edited settings and the key; remove and purge leave what docs/install.md says;
# an upgrade from 1.0.0, whose one package held the window, hands the window to its package.
#
# Usage: tests/package/install_check.sh [SERVER.deb WINDOW.deb]
#   Without packages, scripts/package.sh builds them. Needs root, debootstrap and
#   systemd-nspawn (scripts/deps.sh test installs them) and, on the first run, the Debian mirror.
#   Where it cannot run at all (not root, or no mount and PID namespaces, as inside a chroot or
#   an unprivileged container) it says why in one line and exits with status 77: skipped.
#
# The base system (debootstrap, systemd, MariaDB) is kept as a tarball in
# ~/.cache/quorvi-package-root, keyed by what went into it; each run unpacks a fresh copy.
# The packages apt fetches for the server's dependencies are kept there too.
#
# The system boots its own systemd in systemd-nspawn. Where systemd cannot boot, the service
# runs from the installed unit's ExecStart line instead, as its user in a chroot, with a
# notification socket read by this script (QUORVI_INSTALL_CHECK_BOOT=0 forces that way).
#
#   QUORVI_DEBIAN_MIRROR            the Debian mirror (default http://deb.debian.org/debian)
#   QUORVI_DEBIAN_SECURITY_MIRROR   its security updates (default .../debian-security)
#   QUORVI_PACKAGE_ROOT_CACHE       the cache folder
# dpkg-query's formats are dpkg's, not the shell's; "a && b || c" reports a failed a or b.
# shellcheck disable=SC2016,SC2015
set -euo pipefail

# Everything below runs in a mount and PID namespace of its own: the mounts made for the
# system and every process started in it go when the script ends, however it ends.
if [ "${QUORVI_INSTALL_CHECK_NS:-}" != 1 ]; then
    skip() {
        echo "install check skipped: $*"
        exit 77
    }
    [ "$(id -u)" -eq 0 ] || skip "it must run as root"
    why=$(unshare --mount --propagation private --pid --fork --mount-proc -- true 2>&1) ||
        skip "this machine cannot make mount and PID namespaces (${why:-unshare failed})"
    QUORVI_INSTALL_CHECK_NS=1 unshare --mount --propagation private --pid --fork --mount-proc \
        --kill-child=TERM -- "$0" "$@" &
    ns=$!
    # unshare ignores TERM and INT while it waits: they go to the script inside, which cleans up.
    trap 'kill -TERM $(pgrep -P "$ns") 2>/dev/null || true' TERM INT HUP
    status=0
    while kill -0 "$ns" 2>/dev/null; do
        wait "$ns" || status=$?
    done
    exit "$status"
fi

src=$(cd "$(dirname "$0")/../.." && pwd)
here=$src/tests/package
mirror=${QUORVI_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security_mirror=${QUORVI_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
cache=${QUORVI_PACKAGE_ROOT_CACHE:-$HOME/.cache/quorvi-package-root}
suite=bookworm
variant=minbase
include=systemd,systemd-sysv,dbus
extra_packages="mariadb-server curl"
started=$SECONDS

say() { echo "[install-check $((SECONDS - started))s] $*"; }
die() {
    echo "install_check.sh: $*" >&2
    exit 1
}
for tool in debootstrap systemd-nspawn nsenter zstd dpkg-deb; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/deps.sh test installs it)"
done

# The kernel's file systems a chroot needs, none of them the host's own: a folder removed
# through a bind of the host's /dev would take the host's device nodes with it.
mount_kernel_fs() {
    mount -t proc proc "$1/proc"
    mount -t tmpfs -o mode=755,size=1m tmpfs "$1/dev"
    local node
    for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
        IFS=: read -r name major minor <<<"$node"
        mknod -m 666 "$1/dev/$name" c "$major" "$minor"
    done
    ln -s /proc/self/fd "$1/dev/fd"
    ln -s /proc/self/fd/0 "$1/dev/stdin"
    ln -s /proc/self/fd/1 "$1/dev/stdout"
    ln -s /proc/self/fd/2 "$1/dev/stderr"
    mkdir "$1/dev/pts" "$1/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$1/dev/pts"
    ln -s pts/ptmx "$1/dev/ptmx"
}
# Detaches every mount below a folder, so that removing it can only remove its own files.
unmount_below() {
    local target
    findmnt -rn -o TARGET | grep -F "$1/" | sort -r | while read -r target; do
        umount -l "$target" 2>/dev/null || true
    done
}

work=$(mktemp -d /var/tmp/quorvi-install-check.XXXXXX)
root=$work/root
container_pid=""
cleanup() {
    local status=$?
    say "cleaning up"
    if [ -n "$container_pid" ] && kill -0 "$container_pid" 2>/dev/null; then
        # The first TERM halts the system cleanly, a second one ends it at once.
        kill -TERM "$container_pid" 2>/dev/null || true
        for _ in $(seq 1 30); do
            kill -0 "$container_pid" 2>/dev/null || break
            sleep 1
        done
        kill -KILL "$container_pid" 2>/dev/null || true
        wait "$container_pid" 2>/dev/null || true
    fi
    # This shell is the first process of its PID namespace: -1 reaches every other process
    # in it (a database or server started in the chroot, the notification reader).
    if [ $$ -eq 1 ]; then
        kill -s TERM -- -1 2>/dev/null || true
        sleep 1
        kill -s KILL -- -1 2>/dev/null || true
    fi
    say "system stopped"
    unmount_below "$work"
    umount -l "$root" 2>/dev/null || true
    rm -rf --one-file-system "$work"
    say "cleaned up"
    exit "$status"
}
trap cleanup EXIT
# As the first process of its PID namespace the shell gets no default action for these.
trap 'exit 130' INT
trap 'exit 143' TERM

passed=0
failed=0
check() { # check DESCRIPTION COMMAND...: runs the command, counts and reports the result
    local what=$1
    shift
    if "$@" >"$work/check.out" 2>&1; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what" >&2
        sed 's/^/    /' "$work/check.out" >&2
    fi
}
equals() { # equals EXPECTED ACTUAL
    [ "$1" = "$2" ] || {
        echo "expected: $1"
        echo "got:      $2"
        return 1
    }
}

# --- the base system, from the cache or made anew ---------------------------------------------
key=$(printf '%s\n' 3 "$suite" "$variant" "$include" "$extra_packages" "$mirror" \
    "$security_mirror" | sha256sum | cut -c1-16)
base=$cache/$suite-$variant-$key.tar.zst
mkdir -p "$cache/archives/partial"
if [ ! -f "$base" ]; then
    say "making the base system $(basename "$base") (once; later runs take it from the cache)"
    fresh=$(mktemp -d "$cache/make.XXXXXX")
    if ! debootstrap --variant="$variant" --include="$include" "$suite" "$fresh/root" "$mirror" \
        >"$work/debootstrap.log" 2>&1; then
        tail -n 20 "$work/debootstrap.log" >&2
        unmount_below "$fresh"
        rm -rf --one-file-system "$fresh"
        die "debootstrap could not fetch Debian $suite from $mirror: is the mirror reachable?" \
            "(QUORVI_DEBIAN_MIRROR names another)"
    fi
    cat >"$fresh/root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security_mirror $suite-security main
EOF
    # A mirror that serves a dated snapshot has Release files past their Valid-Until.
    echo 'Acquire::Check-Valid-Until "false";' >"$fresh/root/etc/apt/apt.conf.d/99snapshot"
    # No service starts while the system is being made.
    printf '#!/bin/sh\nexit 101\n' >"$fresh/root/usr/sbin/policy-rc.d"
    chmod 755 "$fresh/root/usr/sbin/policy-rc.d"
    mount_kernel_fs "$fresh/root"
    # shellcheck disable=SC2086
    if ! chroot "$fresh/root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        DEBIAN_FRONTEND=noninteractive sh -c "apt-get update -qq &&
            apt-get install -y -qq --no-install-recommends $extra_packages && apt-get clean" \
        >"$work/base.log" 2>&1; then
        tail -n 20 "$work/base.log" >&2
        unmount_below "$fresh"
        rm -rf --one-file-system "$fresh"
        die "could not install $extra_packages in the base system (mirror $mirror reachable?)"
    fi
    unmount_below "$fresh"
    rm -f "$fresh/root/usr/sbin/policy-rc.d"
    # Each copy gets a machine id of its own at boot.
    : >"$fresh/root/etc/machine-id"
    echo quorvi-check >"$fresh/root/etc/hostname"
    tar -C "$fresh/root" --numeric-owner --xattrs -cf - . | zstd -q -T2 -o "$fresh/base.tar.zst"
    mv "$fresh/base.tar.zst" "$base"
    rm -rf --one-file-system "$fresh"
fi
# --- the package ------------------------------------------------------------------------------
mkdir -p "$work/dist"
if [ $# -gt 0 ]; then
    [ $# -eq 2 ] || die "usage: install_check.sh [SERVER.deb WINDOW.deb]"
    for f in "$@"; do
        [ -f "$f" ] || die "no package $f"
        cp "$f" "$work/dist/"
    done
    deb=$work/dist/$(basename "$1")
    window_deb=$work/dist/$(basename "$2")
else
    say "building the packages (scripts/package.sh)"
    nice -n 10 "$src/scripts/package.sh" "$work/dist" >"$work/package.log" 2>&1 || {
        tail -n 60 "$work/package.log" >&2
        die "scripts/package.sh failed"
    }
    deb=$(tail -n 2 "$work/package.log" | head -n 1)
    window_deb=$(tail -n 1 "$work/package.log")
fi
[[ $(basename "$deb") =~ ^quorvi-server_[0-9.]+-[0-9]+_amd64\.deb$ ]] || die "not a package: $deb"
[[ $(basename "$window_deb") =~ ^quorvi-server-window_[0-9.]+-[0-9]+_amd64\.deb$ ]] ||
    die "not the window's package: $window_deb"
version=$(dpkg-deb --field "$deb" Version)
[ "$(dpkg-deb --field "$window_deb" Version)" = "$version" ] ||
    die "the packages are of different versions"
# remake DEB NAME VERSION [FIELD=VALUE...]: the package's files as NAME_VERSION_amd64.deb, its
# control fields replaced as given.
remake() {
    local from=$1 name=$2 to=$3 field
    shift 3
    rm -rf "$work/remake"
    dpkg-deb --raw-extract "$from" "$work/remake"
    sed -i "s/^Version: .*/Version: $to/" "$work/remake/DEBIAN/control"
    for field in "$@"; do
        sed -i "s/^${field%%=*}: .*/${field%%=*}: ${field#*=}/" "$work/remake/DEBIAN/control"
    done
    dpkg-deb --root-owner-group -Zxz --build "$work/remake" \
        "$work/dist/${name}_${to}_amd64.deb" >/dev/null
    rm -rf "$work/remake"
}
# An upgrade: the same files under a higher version.
remake "$deb" quorvi-server "$version+check1"
remake "$window_deb" quorvi-server-window "$version+check1" "Depends=quorvi-server (= $version+check1)"
# The layout of 1.0.0: the window in the server's package, and no Qt in its dependencies.
dpkg-deb --raw-extract "$deb" "$work/old"
dpkg-deb --extract "$window_deb" "$work/old-window"
mkdir -p "$work/old/usr/lib/quorvi"
cp "$work/old-window/usr/lib/quorvi/libquorvi_window.so" "$work/old/usr/lib/quorvi/"
rm -rf "$work/old-window"
sed -i "s/^Version: .*/Version: 1.0.0-1/" "$work/old/DEBIAN/control"
dpkg-deb --root-owner-group -Zxz --build "$work/old" "$work/dist/quorvi-server_1.0.0-1_amd64.deb" \
    >/dev/null
rm -rf "$work/old"
say "packages $(basename "$deb") $(basename "$window_deb")"

# The system lives in memory (about 1.5 GB at its largest): dpkg's many small writes and the
# removal at the end cost next to nothing there, and the mount goes with the namespace.
mkdir "$root"
mount -t tmpfs -o size=6g,mode=755 tmpfs "$root"
zstd -dc "$base" | tar -C "$root" --numeric-owner --xattrs -xf -
say "fresh system from $(basename "$base")"

# --- running commands in it -------------------------------------------------------------------
mode=""
in_root() {
    if [ "$mode" = boot ]; then
        nsenter --target "$leader" --mount --uts --ipc --net --pid --root --wd -- \
            /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/root \
            DEBIAN_FRONTEND=noninteractive "$@"
    else
        chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
            HOME=/root DEBIAN_FRONTEND=noninteractive "$@"
    fi
}

boot() {
    # nspawn keeps a folder per machine under /run; this namespace's own tmpfs takes it.
    mkdir -p /run/systemd/nspawn
    mountpoint -q /run/systemd/nspawn || mount -t tmpfs tmpfs /run/systemd/nspawn
    systemd-nspawn --quiet --directory="$root" --boot --register=no --keep-unit \
        --private-network --machine=quorvi-check --console=pipe \
        --bind="$cache/archives:/var/cache/apt/archives" --bind-ro="$work/dist:/srv/package" \
        </dev/null >"$work/console.log" 2>&1 &
    container_pid=$!
    for _ in $(seq 1 60); do
        kill -0 "$container_pid" 2>/dev/null || break
        leader=$(pgrep -P "$container_pid" -x systemd || true)
        if [ -n "$leader" ]; then
            mode=boot
            local state
            state=$(in_root timeout 5 systemctl is-system-running 2>/dev/null || true)
            case $state in
            running | degraded)
                [ "$state" = running ] || say "booted, degraded:" \
                    "$(in_root systemctl --failed --plain --no-legend | tr '\n' ' ')"
                return 0
                ;;
            esac
            mode=""
        fi
        sleep 1
    done
    echo "systemd did not boot in systemd-nspawn; its console:" >&2
    tail -n 40 "$work/console.log" >&2
    if kill -0 "$container_pid" 2>/dev/null; then
        kill -KILL "$container_pid" 2>/dev/null || true
    fi
    wait "$container_pid" 2>/dev/null || true
    container_pid=""
    mode=""
    return 1
}

# The booted system has loopback only: what the package needs is fetched from here first, into
# the cache of downloaded packages, so that apt in the system finds it there.
mkdir -p "$root/srv/package"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
mount --bind -o ro "$work/dist" "$root/srv/package"
mount_kernel_fs "$root"
if ! chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    apt-get install -y -q --download-only "/srv/package/$(basename "$deb")" \
    "/srv/package/$(basename "$window_deb")" \
    >"$work/fetch.log" 2>&1; then
    tail -n 20 "$work/fetch.log" >&2
    die "apt could not fetch the package's dependencies from $mirror: is the mirror reachable?"
fi
unmount_below "$root"

if [ "${QUORVI_INSTALL_CHECK_BOOT:-1}" != 0 ] && boot; then
    say "systemd booted in systemd-nspawn (machine has private network)"
else
    say "systemd cannot boot here: the service runs from its unit's ExecStart line instead"
    mode=chroot
    mount_kernel_fs "$root"
    mount -t tmpfs tmpfs "$root/run"
    mount -t tmpfs tmpfs "$root/tmp"
    mount --bind "$cache/archives" "$root/var/cache/apt/archives"
    mount --bind -o ro "$work/dist" "$root/srv/package"
fi

# --- install ----------------------------------------------------------------------------------
apt_install() { # apt_install ARGS...: as an administrator would, answers taken as given
    in_root apt-get install -y -q -o Dpkg::Use-Pty=0 "$@" >"$work/apt.log" 2>&1 || {
        tail -n 40 "$work/apt.log" >&2
        return 1
    }
}
# What an administrator looks at, each one line.
mode_of() { in_root stat -c '%a %U:%G' "$1"; }
settings_modes() {
    echo "$(mode_of /etc/quorvi/Srv.ini) $(mode_of /etc/quorvi/FDConnectionDefs.ini)"
}
package_state() { # package_state [NAME]: "ii 1.1.0-1" and the like; "" for one dpkg never had
    in_root dpkg-query -W -f='${db:Status-Abbrev}${Version}' "${1:-quorvi-server}" 2>/dev/null |
        tr -s ' ' || true
}
absent() { # absent PATH...: none of them is in the system, not even as a symlink
    local f
    for f in "$@"; do
        if [ -e "$root$f" ] || [ -L "$root$f" ]; then
            echo "$f is still there"
            return 1
        fi
    done
}
not_installed() { # not_installed STATE: dpkg's status letter is not i (installed)
    [ "${1:1:1}" != i ] || { echo "dpkg status: $1"; return 1; }
}
installed_count() { in_root dpkg-query -W -f='${db:Status-Abbrev}\n' | grep -c '^ii'; }
# The Qt libraries installed, by name; none on a headless server.
qt_packages() {
    in_root dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '/^ii/ && $2 ~ /qt6/ {print $2}'
}
window_module=/usr/lib/quorvi/libquorvi_window.so
# Every library the window module needs is found (ldd names the missing "not found").
module_links() {
    local out
    out=$(in_root ldd "$window_module" 2>&1) && ! grep -q 'not found' <<<"$out" || {
        echo "$out"
        return 1
    }
}
unit_state() { in_root systemctl "$1" srvquorvi 2>&1 || true; }
server_processes() { # the ids of running servers; an error if they cannot be listed
    local out status=0
    out=$(in_root pgrep -x srvquorvi) || status=$?
    [ "$status" -le 1 ] || { echo "pgrep failed ($status)"; return 1; }
    echo "$out"
}
key_sum() { in_root sha256sum /etc/quorvi/password.key | cut -d' ' -f1; }
settings_line() { in_root grep "^$2=" "/etc/quorvi/$1"; }

say "apt-get install ./$(basename "$deb")"
count_before=$(installed_count)
apt_install "/srv/package/$(basename "$deb")" || die "the package did not install"
server_added=$(($(installed_count) - count_before))
check "apt installed the package and its dependencies" \
    equals "ii $version" "$(package_state)"
check "the server's package pulls in no Qt" equals "" "$(qt_packages)"
check "the server's package holds no window module" absent "$window_module"
compare_help() { # the comparing proxy runs from the package and says how it is used
    local out
    out=$(in_root quorvi-compare --help 2>&1) && grep -q -- '--candidate' <<<"$out" || {
        echo "$out"
        return 1
    }
}
check "quorvi-compare --help runs from the package" compare_help

system_account() { # system_account KIND NAME: uid/gid in the system range
    local id
    id=$(in_root getent "$1" "$2" | cut -d: -f3)
    [ -n "$id" ] && [ "$id" -lt 1000 ] || { echo "$1 $2: '$id'"; return 1; }
}
check "user quorvi is a system account" system_account passwd quorvi
check "group quorvi is a system group" system_account group quorvi
check "user quorvi has group quorvi, no login, no home" \
    equals "quorvi:/nonexistent:/usr/sbin/nologin" \
    "$(in_root id -gn quorvi):$(in_root getent passwd quorvi | cut -d: -f6,7)"
for f in Srv.ini FDConnectionDefs.ini; do
    check "/etc/quorvi/$f is 0640 root:quorvi" equals "640 root:quorvi" "$(mode_of /etc/quorvi/$f)"
done
check "/etc/quorvi is 2750 root:quorvi" equals "2750 root:quorvi" "$(mode_of /etc/quorvi)"
check "dpkg-statoverride lists the settings and their folder" equals \
    "root quorvi 2750 /etc/quorvi
root quorvi 640 /etc/quorvi/FDConnectionDefs.ini
root quorvi 640 /etc/quorvi/Srv.ini" "$(in_root dpkg-statoverride --list '/etc/quorvi*' | sort -k4)"
check "the password key is 0600 quorvi:quorvi" \
    equals "600 quorvi:quorvi" "$(mode_of /etc/quorvi/password.key)"
check "the password key is 32 random bytes in hex" \
    in_root grep -Eqx '[0-9a-f]{64}' /etc/quorvi/password.key
original_key=$(key_sum)
check "the unit is enabled (its symlink in multi-user.target.wants)" equals \
    /lib/systemd/system/srvquorvi.service \
    "$(in_root readlink /etc/systemd/system/multi-user.target.wants/srvquorvi.service)"
check "systemctl says enabled" equals enabled "$(unit_state is-enabled)"
if [ "$mode" = boot ]; then
    check "the first install did not start the service" equals inactive "$(unit_state is-active)"
fi
verify_unit() { # systemd's checker on the installed unit: any complaint fails
    local out
    out=$(in_root env SYSTEMD_LOG_LEVEL=notice systemd-analyze verify srvquorvi.service 2>&1) &&
        [ -z "$out" ] || {
        echo "$out"
        return 1
    }
}
check "systemd-analyze verify accepts the installed unit" verify_unit

say "apt-get install ./$(basename "$window_deb")"
count_before=$(installed_count)
apt_install "/srv/package/$(basename "$window_deb")" || die "the window's package did not install"
window_added=$(($(installed_count) - count_before))
check "apt installed the window's package and Qt" equals "ii $version" \
    "$(package_state quorvi-server-window)"
check "the window module is where the server looks for it" in_root test -f "$window_module"
check "every library of the window module is installed" module_links
say "packages added: $server_added with quorvi-server, $window_added more with quorvi-server-window"

# --- the database and the settings, as docs/install.md's steps say ------------------------------
if [ "$mode" = chroot ]; then
    in_root sh -c 'mkdir -p /run/mysqld && chown mysql:mysql /run/mysqld'
    in_root /usr/sbin/mariadbd --user=mysql >"$work/mariadb.log" 2>&1 &
fi
say "waiting for MariaDB"
for _ in $(seq 1 60); do
    in_root mariadb -e 'SELECT 1' >/dev/null 2>&1 && break
    sleep 1
done
db_password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
in_root mariadb -e "CREATE DATABASE quorvi CHARACTER SET utf8mb4;
    CREATE USER 'quorvi'@'127.0.0.1' IDENTIFIED BY '$db_password';
    GRANT ALL PRIVILEGES ON quorvi.* TO 'quorvi'@'127.0.0.1';" ||
    die "MariaDB in the system does not answer"
in_root sh -c 'cat /usr/share/quorvi/schema/*.sql | mariadb quorvi' || die "the schema did not load"
say "database and settings"
# Without a booted system the service shares this machine's network.
. "$src/scripts/ports.sh"
port_claim port
in_root sed -i "s/^Password=.*/Password=$db_password/" /etc/quorvi/FDConnectionDefs.ini
in_root sed -i "s/^Porta=8080\$/Porta=$port/" /etc/quorvi/Srv.ini
check "the edited settings keep 0640 root:quorvi" \
    equals "640 root:quorvi 640 root:quorvi" "$(settings_modes)"

echo_string() { # the server answers EchoString on the edited port
    local out
    out=$(in_root timeout 10 quorvi-call --no-session --port "$port" EchoString "install check" \
        2>&1) &&
        grep -q 'install check' <<<"$out" || {
        echo "$out"
        return 1
    }
}
refused() { ! echo_string; }
database_query() { # the connection definition and its password work for the service
    local out
    out=$(in_root timeout 10 quorvi-call --no-session --port "$port" --format csv GetGenerico \
        "SELECT 6 * 7 AS answer" 2>&1) && grep -qx '42' <<<"$out" || {
        echo "$out"
        return 1
    }
}
# Client networks that leave out loopback, and back; a reload applies them.
allow_networks() { in_root sed -i "s|^;*AllowedNetworks=.*|$1|" /etc/quorvi/Srv.ini; }

# --- the service -------------------------------------------------------------------------------
if [ "$mode" = boot ]; then
    journal() { in_root journalctl -u srvquorvi --no-pager -o cat; }
    in_journal() { journal | grep -q -- "$1" || { journal | tail -n 20; return 1; }; }
    unit_property() { in_root systemctl show -P "$1" srvquorvi; }
    main_pid() { unit_property MainPID; }
    restarted() { # restarted OLD_PID: active again, under another process
        equals active "$(unit_state is-active)" && [ "$(main_pid)" != "$1" ] ||
            { echo "main process still $1"; return 1; }
    }

    say "systemctl start srvquorvi"
    in_root timeout 60 systemctl start srvquorvi || { journal | tail -n 30 >&2; }
    # Type=notify: start returns once the server said READY=1, so the port answers now.
    check "systemctl start: the service is active" equals active "$(unit_state is-active)"
    check "EchoString answers right after start" echo_string
    check "a query runs in the database the settings name" database_query
    check "the server runs as user quorvi" equals quorvi "$(in_root ps -o user= -p "$(main_pid)")"

    allow_networks "AllowedNetworks=10.0.0.0/8"
    in_root timeout 30 systemctl reload srvquorvi
    check "systemctl reload: the server reloaded its settings" \
        in_journal "settings reloaded; applied: .*AllowedNetworks"
    check "after the reload a client outside AllowedNetworks is refused" refused
    allow_networks ";AllowedNetworks=127.0.0.1"
    in_root timeout 30 systemctl reload srvquorvi
    check "after a second reload EchoString answers again" echo_string

    # A users file made as docs/protection.md says: the server's group reads it through the
    # folder's group, and a reload applies it.
    in_root sh -c 'echo "caixa-password" | quorvi-call passwd /etc/quorvi/users caixa1' \
        >/dev/null 2>&1 || true
    check "quorvi-call passwd makes /etc/quorvi/users 0640 root:quorvi" \
        equals "640 root:quorvi" "$(mode_of /etc/quorvi/users)"
    in_root sed -i 's|^;UsersFile=.*|UsersFile=/etc/quorvi/users|' /etc/quorvi/Srv.ini
    in_root timeout 30 systemctl reload srvquorvi
    echo_url=http://127.0.0.1:$port/datasnap/rest/TSM/EchoString/basic/
    http_status() { in_root curl -s -o /dev/null -w '%{http_code}' "$@" "$echo_url"; }
    check "with UsersFile, a call without a password gets 401" equals 401 "$(http_status)"
    check "with UsersFile, the user's password is accepted" \
        equals 200 "$(http_status -u caixa1:caixa-password)"
    in_root sed -i 's|^UsersFile=|;UsersFile=|' /etc/quorvi/Srv.ini
    in_root timeout 30 systemctl reload srvquorvi
    check "the reloads left the service active" equals active "$(unit_state is-active)"

    in_root timeout 60 systemctl stop srvquorvi
    check "systemctl stop: clean exit" equals "inactive success 0" \
        "$(unit_property ActiveState) $(unit_property Result) $(unit_property ExecMainStatus)"
    check "the server logged its stop on SIGTERM" in_journal "stopping on SIGTERM"
    check "no server process is left" equals "" "$(server_processes 2>&1)"
    in_root timeout 60 systemctl start srvquorvi
else
    # The unit's own command line, as its user, with the unit's umask and a socket for the
    # notifications that systemd would read.
    exec_start=$(sed -n 's/^ExecStart=//p' "$root/lib/systemd/system/srvquorvi.service")
    python3 "$here/notify_listen.py" "$root/run/quorvi-notify.sock" "$work/notify.log" &
    listener=$!
    for _ in $(seq 1 600); do [ -S "$root/run/quorvi-notify.sock" ] && break; sleep 0.1; done
    notes() { tr '\n' ' ' <"$work/notify.log" | sed 's/ $//'; }
    wait_notes() { # wait_notes EXPECTED: the notifications so far, up to 30 s
        for _ in $(seq 1 300); do [ "$(notes)" = "$1" ] && return 0; sleep 0.1; done
        equals "$1" "$(notes)"
    }
    say "running the unit's ExecStart line: $exec_start"
    # shellcheck disable=SC2086
    (umask 077 && exec chroot "$root" setpriv --reuid=quorvi --regid=quorvi --init-groups \
        /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin NOTIFY_SOCKET=/run/quorvi-notify.sock \
        $exec_start) >"$work/server.log" 2>&1 &
    server=$!
    check "the server sends READY=1" wait_notes "READY=1"
    check "EchoString answers once READY=1 came" echo_string
    check "a query runs in the database the settings name" database_query
    check "the server runs as user quorvi" equals "$(in_root id -u quorvi)" "$(stat -c %u "/proc/$server")"

    allow_networks "AllowedNetworks=10.0.0.0/8"
    kill -HUP "$server"
    check "SIGHUP: RELOADING=1, then READY=1" wait_notes "READY=1 RELOADING=1 READY=1"
    check "after the reload a client outside AllowedNetworks is refused" refused
    allow_networks ";AllowedNetworks=127.0.0.1"
    kill -HUP "$server"
    wait_notes "READY=1 RELOADING=1 READY=1 RELOADING=1 READY=1" || true
    check "after a second reload EchoString answers again" echo_string

    kill -TERM "$server"
    status=0
    wait "$server" || status=$?
    check "SIGTERM: STOPPING=1" \
        wait_notes "READY=1 RELOADING=1 READY=1 RELOADING=1 READY=1 STOPPING=1"
    check "SIGTERM: exit status 0" equals 0 "$status"
    kill "$listener" 2>/dev/null || true
fi

# --- reinstall and upgrade ---------------------------------------------------------------------
upgrade="/srv/package/quorvi-server_${version}+check1_amd64.deb"
upgrade+=" /srv/package/quorvi-server-window_${version}+check1_amd64.deb"
kept_settings() {
    equals "Porta=$port Password=$db_password" \
        "$(settings_line Srv.ini Porta) $(settings_line FDConnectionDefs.ini Password)"
}
for step in "reinstall:--reinstall /srv/package/$(basename "$deb")" \
    "upgrade:$upgrade"; do
    name=${step%%:*}
    [ "$mode" = boot ] && pid=$(main_pid)
    say "apt-get install ${step#*:}"
    # shellcheck disable=SC2086
    apt_install ${step#*:} || die "the $name failed"
    check "$name: the edited Srv.ini and FDConnectionDefs.ini are kept" kept_settings
    check "$name: the password key is kept" equals "$original_key" "$(key_sum)"
    check "$name: the settings are still 0640 root:quorvi" \
        equals "640 root:quorvi 640 root:quorvi" "$(settings_modes)"
    check "$name: the unit is still enabled" equals enabled "$(unit_state is-enabled)"
    if [ "$mode" = boot ]; then
        check "$name: the running service was restarted" restarted "$pid"
        check "$name: EchoString answers" echo_string
    fi
done
check "the upgrade is installed" equals "ii $version+check1" "$(package_state)"
check "the window's upgrade is installed" equals "ii $version+check1" \
    "$(package_state quorvi-server-window)"

# An enabled unit comes up with the system, after its database.
if [ "$mode" = boot ]; then
    say "rebooting the system"
    kill -TERM "$container_pid"
    wait "$container_pid" || true
    container_pid=""
    boot || die "the system did not boot again"
    check "the system booted a second time" \
        equals 2 "$(in_root journalctl --list-boots --no-pager | grep -cE '^ *-?[0-9]+ ')"
    check "after a reboot the service is active" equals active "$(unit_state is-active)"
    check "after a reboot EchoString answers" echo_string
    check "after a reboot a query runs in the database" database_query
fi

# --- remove and purge --------------------------------------------------------------------------
say "apt-get remove quorvi-server"
in_root apt-get remove -y -q quorvi-server >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; die "remove failed"; }
check "remove: only the settings are left" equals "rc $version+check1" "$(package_state)"
check "remove: the programs are gone" absent /usr/sbin/srvquorvi /usr/bin/quorvi-call \
    /usr/bin/quorvi-compare
check "remove: the window, which needs the server, went with it" absent "$window_module"
check "remove: dpkg lists the window as removed" \
    not_installed "$(package_state quorvi-server-window)"
if [ "$mode" = boot ]; then
    check "remove: the service was stopped" equals "" "$(server_processes 2>&1)"
fi
check "remove: the edited settings are kept" kept_settings
check "remove: the password key is kept" equals "$original_key" "$(key_sum)"

say "apt-get install after the remove"
apt_install "/srv/package/$(basename "$deb")" || die "the install after the remove failed"
check "an install after a remove keeps the edited settings" kept_settings
check "an install after a remove enables the unit again (not masked)" \
    equals enabled "$(unit_state is-enabled)"

# A purge of the installed package: remove and purge in one.
say "apt-get purge quorvi-server"
in_root apt-get purge -y -q quorvi-server >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; die "purge failed"; }
purged() {
    local status
    status=$(in_root dpkg-query -W -f='${db:Status-Abbrev}' quorvi-server 2>/dev/null || true)
    status=${status// /}
    [ -z "$status" ] || [ "$status" = un ] || { echo "dpkg status: $status"; return 1; }
}
check "purge: dpkg no longer knows the package" purged
check "purge: the settings are gone" absent /etc/quorvi/Srv.ini /etc/quorvi/FDConnectionDefs.ini
check "purge: their stat overrides are gone" \
    equals "" "$(in_root dpkg-statoverride --list '/etc/quorvi*' || true)"
check "purge: the unit's symlinks are gone" absent \
    /etc/systemd/system/multi-user.target.wants/srvquorvi.service \
    /etc/systemd/system/srvquorvi.service
check "purge: the password key is left in place" equals "$original_key" "$(key_sum)"
check "purge: the user quorvi is left in place" system_account passwd quorvi
if [ "$mode" = boot ]; then
    check "purge: the users file is left in place" \
        equals "640 root:quorvi" "$(mode_of /etc/quorvi/users 2>&1)"
fi

say "apt-get install after the purge"
apt_install "/srv/package/$(basename "$deb")" || die "the install after the purge failed"
check "a new install keeps the key left by the purge" equals "$original_key" "$(key_sum)"
check "a new install sets the settings' modes again" \
    equals "640 root:quorvi 640 root:quorvi" "$(settings_modes)"

# --- from 1.0.0, whose one package held the window ----------------------------------------------
say "apt-get install quorvi-server 1.0.0 (the window inside), then both packages of $version"
apt_install --allow-downgrades /srv/package/quorvi-server_1.0.0-1_amd64.deb ||
    die "the install of 1.0.0 failed"
apt_install "/srv/package/$(basename "$deb")" "/srv/package/$(basename "$window_deb")" ||
    die "the upgrade from 1.0.0 to both packages failed"
check "from 1.0.0: both packages are installed" equals "ii $version ii $version" \
    "$(package_state) $(package_state quorvi-server-window)"
check "from 1.0.0: the window module is the window package's" \
    equals "quorvi-server-window: $window_module" "$(in_root dpkg -S "$window_module" 2>&1)"
say "apt-get remove quorvi-server-window"
in_root apt-get remove -y -q quorvi-server-window >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; die "remove of the window failed"; }
check "removing the window leaves the server installed" equals "ii $version" "$(package_state)"
check "removing the window removes its module" absent "$window_module"

if [ "$failed" -gt 0 ] && [ "$mode" = boot ]; then
    echo "the service's log:" >&2
    in_root journalctl -u srvquorvi --no-pager -n 40 >&2 || true
fi
echo "install check: $passed passed, $failed failed ($((SECONDS - started))s, $mode)"
[ "$failed" -eq 0 ]
