#!/usr/bin/env bash
# The Debian packages of the built executables: they build, lintian finds no error, the
# server's holds the unit, the settings and the maintainer scripts and needs no Qt, the
# window's holds the window module and needs the server of its own version, and systemd
# accepts the unit.
# Usage: package_test.sh SOURCE_FOLDER BUILD_FOLDER
set -euo pipefail
src=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

debs=$("$src/scripts/make_deb.sh" "$build" "$work") || { echo "FAILED: package or lintian" >&2; exit 1; }
deb=$(sed -n 1p <<<"$debs")
window=$(sed -n 2p <<<"$debs")
echo "built and checked by lintian: $(basename "$deb") $(basename "$window")"
[[ $(basename "$deb") =~ ^quorvi-server_[0-9.]+-[0-9]+_amd64\.deb$ ]] || fail "file name $deb"
[[ $(basename "$window") =~ ^quorvi-server-window_[0-9.]+-[0-9]+_amd64\.deb$ ]] ||
    fail "file name of the window's package: '$window'"

# has_files CONTENTS: each line read, a path then the mode dpkg-deb shows for it, is there.
has_files() {
    local path mode line
    while read -r path mode; do
        line=$(grep -E " \./${path#/}\$" <<<"$1" || true)
        if [ -z "$line" ]; then
            fail "$path is not in the package"
        elif [ "${line%% *}" != "$mode" ]; then
            fail "$path has mode ${line%% *}, not $mode"
        fi
    done
}
contents=$(dpkg-deb --contents "$deb")
has_files "$contents" <<'LIST'
/usr/sbin/srvquorvi -rwxr-xr-x
/usr/bin/quorvi-call -rwxr-xr-x
/usr/bin/quorvi-compare -rwxr-xr-x
/lib/systemd/system/srvquorvi.service -rw-r--r--
/etc/quorvi/Srv.ini -rw-r-----
/etc/quorvi/FDConnectionDefs.ini -rw-r-----
/usr/share/doc/quorvi-server/copyright -rw-r--r--
/usr/share/doc/quorvi-server/changelog.Debian.gz -rw-r--r--
/usr/share/quorvi/schema/module.sql -rw-r--r--
LIST
grep -q 'root/root' <<<"$contents" || fail "files are not owned by root"
! grep -v 'root/root' <<<"$contents" | grep -q . || fail "a file is not owned by root"
! grep -q 'lib/quorvi' <<<"$contents" || fail "the server's package holds the window module"

window_contents=$(dpkg-deb --contents "$window")
has_files "$window_contents" <<'LIST'
/usr/lib/quorvi/libquorvi_window.so -rw-r--r--
/usr/share/doc/quorvi-server-window/copyright -rw-r--r--
/usr/share/doc/quorvi-server-window/changelog.Debian.gz -rw-r--r--
LIST
! grep -v 'root/root' <<<"$window_contents" | grep -q . || fail "a window file is not owned by root"
version=$(dpkg-deb --field "$deb" Version)
window_depends=$(dpkg-deb --field "$window" Depends)
grep -q "quorvi-server (= $version)" <<<"$window_depends" ||
    fail "the window does not depend on its own server: $window_depends"
grep -q 'libqt6widgets6' <<<"$window_depends" || fail "the window does not depend on Qt Widgets"
! dpkg-deb --field "$deb" Depends | grep -q qt6 || fail "the server's package depends on Qt"

mkdir "$work/control"
dpkg-deb --control "$deb" "$work/control"
for script in postinst prerm postrm conffiles; do
    [ -f "$work/control/$script" ] || fail "no $script"
done
diff <(sort "$work/control/conffiles") <(printf '%s\n' /etc/quorvi/FDConnectionDefs.ini /etc/quorvi/Srv.ini) ||
    fail "conffiles"
grep -q '^Depends:.*adduser' "$work/control/control" || fail "no dependency on adduser"
grep -q '^Depends:.*libc6' "$work/control/control" || fail "no library dependencies"

# The settings as shipped: the server reads them without complaint and serves on 8080.
mkdir "$work/root"
dpkg-deb --extract "$deb" "$work/root"
grep -q '^Porta=8080$' "$work/root/etc/quorvi/Srv.ini" || fail "Srv.ini has no port"
# The comparing proxy runs from the package and says how it is used.
help=$("$work/root/usr/bin/quorvi-compare" --help 2>&1) && grep -q -- '--candidate' <<<"$help" ||
    fail "quorvi-compare --help: $help"
grep -q '^PasswordKeyFile=/etc/quorvi/password.key$' "$work/root/etc/quorvi/Srv.ini" ||
    fail "Srv.ini does not name the key the package creates"

unit=$work/root/lib/systemd/system/srvquorvi.service
for want in '^Type=notify$' '^ProtectSystem=strict$' '^NoNewPrivileges=yes$' \
    '^Restart=on-failure$' '^LimitNOFILE=[0-9]{5,}$' '^User=quorvi$' \
    '^ExecStart=/usr/sbin/srvquorvi --headless --ini /etc/quorvi/Srv.ini$' \
    '^ExecReload=/bin/kill -HUP \$MAINPID$'; do
    grep -Eq "$want" "$unit" || fail "the unit lacks $want"
done

# Installing and starting the unit needs a machine that runs systemd; elsewhere systemd's own
# checker reads the unit against the package's files.
if [ -d /run/systemd/system ]; then
    echo "note: this machine runs systemd, but the test does not install packages on it"
fi
if command -v systemd-analyze >/dev/null; then
    # Read under --root: the executable from the package, the targets it names from this
    # machine. Any complaint fails, an ignored line as much as an error.
    cp -rn /lib/systemd/system/. "$work/root/lib/systemd/system/"
    mkdir -p "$work/root/bin" && cp -n /bin/kill "$work/root/bin/"
    out=$(SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --root="$work/root" "$unit" 2>&1) ||
        true
    if [ -n "$out" ]; then
        fail "systemd-analyze verify: $out"
    else
        echo "systemd-analyze verify: no complaint"
    fi
else
    echo "systemd-analyze is not installed: the unit was checked by its lines only"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package test passed"
