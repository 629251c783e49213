# Lifecycle of a private MariaDB server, shared by the run and test scripts.
# Source this file; every function takes the data folder as its first argument.

# db_start DIR PORT: creates the data folder on first use and starts the server on
# 127.0.0.1:PORT with its socket in DIR. Returns once it accepts connections.
db_start() {
    local dir=$1 port=$2
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ ! -d "$dir/data/mysql" ]; then
        echo "creating a private MariaDB in $dir/data" >&2
        # The server runs with skip-name-resolve and is reached by address only, so the
        # data folder needs no host name either: minimal systems have no /etc/hosts, and the
        # install script's look-up of the host name (skipped by --force) would stop there.
        mariadb-install-db --no-defaults --user="$(id -un)" --datadir="$dir/data" \
            --auth-root-authentication-method=socket --skip-test-db --skip-name-resolve \
            --force >"$dir/install.log" 2>&1 ||
            { cat "$dir/install.log" >&2; return 1; }
    fi
    cat >"$dir/my.cnf" <<CNF
[mariadbd]
datadir=$dir/data
socket=$dir/mysql.sock
pid-file=$dir/mariadbd.pid
port=$port
bind-address=127.0.0.1
lower_case_table_names=1
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
max_connections=400
innodb_buffer_pool_size=256M
innodb_flush_log_at_trx_commit=2
skip-name-resolve
log-error=$dir/mariadbd.err
CNF
    mariadbd --defaults-file="$dir/my.cnf" --user="$(id -un)" >/dev/null 2>&1 &
    echo $! >"$dir/server.pid"
    local i
    for i in $(seq 1 300); do
        if mariadb-admin --no-defaults --socket="$dir/mysql.sock" -uroot ping >/dev/null 2>&1; then
            return 0
        fi
        if ! kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then
            echo "MariaDB did not start; its log follows" >&2
            tail -n 30 "$dir/mariadbd.err" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "MariaDB did not answer within 30 s" >&2
    return 1
}

# db_stop DIR: shuts the server down cleanly and waits for it.
db_stop() {
    local dir=$1 pid
    [ -f "$dir/server.pid" ] || return 0
    pid=$(cat "$dir/server.pid")
    mariadb-admin --no-defaults --socket="$dir/mysql.sock" -uroot shutdown >/dev/null 2>&1 ||
        kill "$pid" 2>/dev/null
    local i
    for i in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$dir/server.pid"
}

# db_sql DIR [ARGS...]: runs the client as the server's administrator over the socket.
db_sql() {
    local dir=$1
    shift
    mariadb --no-defaults --socket="$dir/mysql.sock" -uroot "$@"
}

# db_provision DIR DATABASE USER PASSWORD: creates the database and an account for the
# server, both only where missing, then loads every schema file. Loading never drops or
# alters what exists: the files only create missing tables.
db_provision() {
    local dir=$1 db=$2 user=$3 password=$4 root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    db_sql "$dir" <<SQL || return 1
CREATE DATABASE IF NOT EXISTS \`$db\` CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER IF NOT EXISTS '$user'@'localhost' IDENTIFIED BY '$password';
ALTER USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
ALTER USER '$user'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON \`$db\`.* TO '$user'@'127.0.0.1';
GRANT ALL PRIVILEGES ON \`$db\`.* TO '$user'@'localhost';
SQL
    db_load_schema "$dir" "$db"
}

# db_test_setup DIR PORT PASSWORD BUILD [--no-database]: the tests' account quorvi_test on the
# database server of DIR, reached on PORT (which may be a front for it), the database
# quorvi_test with every schema unless told not to, and the environment the tests and the
# load driver read them from. The tests create databases of their own, so the account may do
# everything.
db_test_setup() {
    local dir=$1 port=$2 password=$3 build=$4
    db_sql "$dir" <<SQL || return 1
CREATE USER 'quorvi_test'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'quorvi_test'@'127.0.0.1' WITH GRANT OPTION;
SQL
    if [ "${5:-}" != --no-database ]; then
        db_sql "$dir" <<<"CREATE DATABASE quorvi_test CHARACTER SET utf8mb4;" || return 1
        db_load_schema "$dir" quorvi_test || return 1
    fi
    export QUORVI_TEST_DB_HOST=127.0.0.1 QUORVI_TEST_DB_PORT=$port QUORVI_TEST_DB_USER=quorvi_test
    export QUORVI_TEST_DB_PASSWORD=$password QUORVI_TEST_DB_NAME=quorvi_test QUORVI_TEST_DB_DIR=$dir
    export QUORVI_BIN_DIR=$build
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
}

# db_load_schema DIR DATABASE: loads every domain's schema file, in a stable order.
db_load_schema() {
    local dir=$1 db=$2 root f
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    while IFS= read -r f; do
        db_sql "$dir" "$db" <"$f" || { echo "loading $f failed" >&2; return 1; }
    done < <(find "$root/src" -name schema.sql | sort)
}
