# What the reliability scenarios share. Source it; it needs:
#   REL_SERVER          the server executable
#   REL_TERMINAL_LOAD   the terminal_load executable
#   QUORVI_TEST_DB_*    a MariaDB whose account may create databases (scripts/test.sh's)
#   REL_LEVEL           short (inside the test run), default, or long
# Every scenario works in a scratch folder of its own, removed at its end.

set -euo pipefail
rel_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$rel_root/scripts/db.sh"
. "$rel_root/scripts/ports.sh"
. "$rel_root/tests/reliability/load_progress.sh"
REL_LEVEL=${REL_LEVEL:-default}
case "$REL_LEVEL" in short | default | long) ;; *)
    echo "REL_LEVEL must be short, default or long" >&2
    exit 2
    ;;
esac
: "${REL_SERVER:?REL_SERVER names the server executable}"
: "${REL_TERMINAL_LOAD:?REL_TERMINAL_LOAD names the terminal_load executable}"

rel_work=$(mktemp -d /tmp/quorvi-reliability.XXXXXX)
rel_cleanups=()
rel_cleanup() {
    local i
    for ((i = ${#rel_cleanups[@]} - 1; i >= 0; i--)); do eval "${rel_cleanups[$i]}" || true; done
    rm -rf "$rel_work"
}
trap rel_cleanup EXIT

# rel_pick SHORT DEFAULT LONG: the figure of the current level.
rel_pick() {
    case "$REL_LEVEL" in short) echo "$1" ;; default) echo "$2" ;; long) echo "$3" ;; esac
}

rel_fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# rel_sql [ARGS...]: the client on the QUORVI_TEST_DB_* account.
rel_sql() {
    MYSQL_PWD=$QUORVI_TEST_DB_PASSWORD mariadb --no-defaults -h "$QUORVI_TEST_DB_HOST" \
        -P "$QUORVI_TEST_DB_PORT" -u "$QUORVI_TEST_DB_USER" "$@"
}

# rel_database NAME: a fresh database with every schema file loaded, dropped at the end, and
# made the one of QUORVI_TEST_DB_NAME.
rel_database() {
    local name=$1 f
    rel_sql -e "DROP DATABASE IF EXISTS \`$name\`; CREATE DATABASE \`$name\` CHARACTER SET utf8mb4"
    rel_cleanups+=("rel_sql -e 'DROP DATABASE IF EXISTS \`$name\`'")
    find "$rel_root/src" -name schema.sql | sort | while IFS= read -r f; do cat "$f"; done |
        rel_sql "$name"
    export QUORVI_TEST_DB_NAME=$name
}

# rel_private_db: a MariaDB of the scenario's own (one it may kill), with the account and
# database of the QUORVI_TEST_DB_* variables, which now name it. Its folder is $rel_db_dir.
rel_private_db() {
    rel_db_dir=$rel_work/db
    port_claim rel_db_port
    db_start "$rel_db_dir" "$rel_db_port" || rel_fail "the private MariaDB did not start"
    rel_cleanups+=("db_stop '$rel_db_dir'")
    export QUORVI_TEST_DB_HOST=127.0.0.1 QUORVI_TEST_DB_PORT=$rel_db_port
    export QUORVI_TEST_DB_USER=reliability QUORVI_TEST_DB_DIR=$rel_db_dir
    export QUORVI_TEST_DB_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    db_sql "$rel_db_dir" <<SQL
CREATE USER 'reliability'@'127.0.0.1' IDENTIFIED BY '$QUORVI_TEST_DB_PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO 'reliability'@'127.0.0.1';
SQL
    rel_database reliability
}

# rel_server_files DIR PORT [SETTING=VALUE...]: Srv.ini (the settings in [Servidor]) and the
# connection definition of the QUORVI_TEST_DB_* database.
rel_server_files() {
    local dir=$1 port=$2 s
    shift 2
    mkdir -p "$dir"
    {
        printf '[KVT]\nPorta=%s\n[Servidor]\n' "$port"
        for s in "$@"; do printf '%s\n' "$s"; done
    } >"$dir/Srv.ini"
    cat >"$dir/FDConnectionDefs.ini" <<INI
[QuorviCon]
DriverID=MySQL
Server=$QUORVI_TEST_DB_HOST
Port=$QUORVI_TEST_DB_PORT
Database=$QUORVI_TEST_DB_NAME
User_Name=$QUORVI_TEST_DB_USER
CharacterSet=utf8mb4
INI
}

# rel_server_start DIR: starts the server of DIR (its log appended to DIR/server.log) and
# returns once it listens; the pid is in $rel_server_pid.
rel_server_start() {
    local dir=$1 lines
    lines=0
    [ ! -f "$dir/server.log" ] || lines=$(wc -l <"$dir/server.log")
    QUORVI_DB_PASSWORD=$QUORVI_TEST_DB_PASSWORD "$REL_SERVER" --headless --ini "$dir/Srv.ini" \
        >>"$dir/server.log" 2>&1 &
    rel_server_pid=$!
    # A minute: a server under the sanitizers starts late on a machine busy with other tests.
    local deadline=$((SECONDS + 60))
    while [ $SECONDS -lt $deadline ]; do
        if tail -n +"$((lines + 1))" "$dir/server.log" | grep -q "listening on port"; then
            return 0
        fi
        kill -0 "$rel_server_pid" 2>/dev/null || { tail -n 20 "$dir/server.log" >&2; rel_fail "the server ended at start"; }
        sleep 0.05
    done
    rel_fail "the server did not listen within 60 s"
}

# rel_server_stop: SIGTERM, and the exit status must be 0.
rel_server_stop() {
    local status=0
    kill -TERM "$rel_server_pid" 2>/dev/null || true
    wait "$rel_server_pid" || status=$?
    [ "$status" -eq 0 ] || rel_fail "the server ended with status $status on SIGTERM"
}

# rel_call PORT PATH: the answer of a GET, "HTTP <status> <body>", within 60 s.
rel_call() {
    curl -s -m 60 -o "$rel_work/answer" -w '%{http_code}' "http://127.0.0.1:$1$2" >"$rel_work/status" || true
    echo "HTTP $(cat "$rel_work/status") $(head -c 400 "$rel_work/answer")"
}

# rel_figure NAME VALUE...: one line of figures, easy to grep from the log of a run.
rel_figures() {
    echo "== $*"
}
