#!/usr/bin/env bash
# Installs what is missing, builds in release mode, starts the private local MariaDB (created
# on first use under var/), provisions the database and configuration files where missing,
# and runs the server in the foreground. Ctrl-C stops the server, then the database.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh run
. scripts/db.sh

build=${QUORVI_BUILD:-$root/build-release}
# It runs headless (below), so the control window and its Qt are left out.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVI_TESTS=OFF -DQUORVI_WINDOW=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

var=$root/var
mkdir -p "$var"
chmod 700 "$var"
db_port=${QUORVI_DB_PORT:-33306}
db_name=${QUORVI_DB_NAME:-quorvi}

db_start "$var/db" "$db_port"
server_pid=
stop_all() {
    trap - INT TERM EXIT
    if [ -n "$server_pid" ]; then
        kill -TERM "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    db_stop "$var/db"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# The database account's password is made once and kept, readable by this user only.
if [ ! -f "$var/db-password" ]; then
    (umask 077 && head -c 24 /dev/urandom | base64 | tr -d '/+=' >"$var/db-password")
fi
password=$(cat "$var/db-password")
db_provision "$var/db" "$db_name" quorvi "$password"

# The key that encrypts stored passwords is made once and kept, readable by this user only.
if [ ! -f "$var/password.key" ]; then
    (umask 077 && head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$var/password.key")
fi

# Configuration beside the executable, written only where missing.
if [ ! -f "$build/FDConnectionDefs.ini" ]; then
    (umask 077 && cat >"$build/FDConnectionDefs.ini" <<INI
[QuorviCon]
DriverID=MySQL
Server=127.0.0.1
Port=$db_port
Database=$db_name
User_Name=quorvi
CharacterSet=utf8mb4
INI
)
fi
if [ ! -f "$build/Srv.ini" ]; then
    printf '[KVT]\nPorta=%s\n\n[Servidor]\nPasswordKeyFile=%s\n' "${QUORVI_PORT:-8080}" \
        "$var/password.key" >"$build/Srv.ini"
fi
# A Srv.ini of an older run names no key file: the key then travels in the environment.
if ! grep -q '^PasswordKeyFile=' "$build/Srv.ini"; then
    QUORVI_PASSWORD_KEY=$(cat "$var/password.key")
    export QUORVI_PASSWORD_KEY
fi

# The password travels in the environment, never in a file the server's users can read.
QUORVI_DB_PASSWORD=$password "$build/srvquorvi" --headless &
server_pid=$!
wait "$server_pid" || true
server_pid=
