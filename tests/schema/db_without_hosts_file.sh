#!/usr/bin/env bash
# The private database of the run and test scripts is created and answers on a system without
# /etc/hosts, as minimal images and debootstrap leave it. The file is hidden in a mount
# namespace of this test; where namespaces are not allowed the test is skipped (status 77).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if ! unshare -m true 2>/dev/null; then
    echo "skipped: mount namespaces are not allowed here"
    exit 77
fi
work=$(mktemp -d /tmp/quorvi-nohosts.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -a /etc "$work/etc"
rm -f "$work/etc/hosts"
. "$root/scripts/ports.sh"
port_claim port
unshare -m bash -c "
    set -euo pipefail
    mount --bind '$work/etc' /etc
    ! getent hosts localhost >/dev/null
    . '$root/scripts/db.sh'
    db_start '$work/db' $port
    trap \"db_stop '$work/db'\" EXIT
    [ \"\$(db_sql '$work/db' -N -e 'SELECT 6 * 7')\" = 42 ]
"
echo "a private database was created and answered without /etc/hosts"
