# A Galera cluster of private MariaDB nodes on this machine, for scripts/cluster.sh --galera.
# Source this file after scripts/db.sh. Every node has its own data folder under $galera_dir
# (node1, node2, ...) and four ports: clients, group communication, incremental state transfer
# and full state transfer (mariabackup). Set before use:
#   galera_dir          the folder of the nodes
#   galera_nodes        how many (3)
#   galera_sql_ports, galera_gcomm_ports, galera_ist_ports, galera_sst_ports, galera_check_ports
#                       arrays, one port per node, index 0 for node1

GALERA_PROVIDER=${GALERA_PROVIDER:-/usr/lib/galera/libgalera_smm.so}

# galera_available: whether this machine can run a Galera node; says what is missing if not.
galera_available() {
    local missing=()
    [ -f "$GALERA_PROVIDER" ] || missing+=("$GALERA_PROVIDER (package galera-4)")
    command -v mariabackup >/dev/null || missing+=("mariabackup (package mariadb-backup)")
    command -v wsrep_sst_mariabackup >/dev/null || missing+=("wsrep_sst_mariabackup (package mariadb-server)")
    command -v socat >/dev/null || missing+=("socat (package socat)")
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Galera cannot run here: missing ${missing[*]}" >&2
    return 1
}

# galera_node_dir K: the folder of node K (1-based).
galera_node_dir() { echo "$galera_dir/node$1"; }

# galera_write_config K: the node's my.cnf, from the ports of every node.
galera_write_config() {
    local k=$1 dir i members=""
    dir=$(galera_node_dir "$k")
    for i in $(seq 1 "$galera_nodes"); do
        members+="${members:+,}127.0.0.1:${galera_gcomm_ports[$((i - 1))]}"
    done
    local gcomm=${galera_gcomm_ports[$((k - 1))]} ist=${galera_ist_ports[$((k - 1))]}
    cat >"$dir/my.cnf" <<CNF
[mariadbd]
datadir=$dir/data
socket=$dir/mysql.sock
pid-file=$dir/mariadbd.pid
port=${galera_sql_ports[$((k - 1))]}
bind-address=127.0.0.1
lower_case_table_names=1
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
max_connections=400
innodb_buffer_pool_size=128M
innodb_flush_log_at_trx_commit=2
skip-name-resolve
log-error=$dir/mariadbd.err
# Galera: row events, interleaved auto-increment locks, every node a member of one cluster.
binlog_format=ROW
default_storage_engine=InnoDB
innodb_autoinc_lock_mode=2
wsrep_on=ON
wsrep_provider=$GALERA_PROVIDER
wsrep_cluster_name=quorvi
wsrep_cluster_address=gcomm://$members
wsrep_node_name=node$k
wsrep_node_address=127.0.0.1:$gcomm
wsrep_provider_options="gmcast.listen_addr=tcp://127.0.0.1:$gcomm;ist.recv_addr=127.0.0.1:$ist;gcache.size=256M"
wsrep_sst_method=mariabackup
wsrep_sst_receive_address=127.0.0.1:${galera_sst_ports[$((k - 1))]}
wsrep_slave_threads=4
CNF
}

# galera_recovered_position K: the node's last committed position (uuid:seqno) as InnoDB has it,
# after an unclean end; empty when it cannot be told.
galera_recovered_position() {
    local dir log
    dir=$(galera_node_dir "$1")
    log=$dir/recover.log
    mariadbd --defaults-file="$dir/my.cnf" --user="$(id -un)" --wsrep-recover \
        --log-error="$log" >/dev/null 2>&1 || true
    sed -n 's/.*WSREP: Recovered position: *\([0-9a-f-]*:-\{0,1\}[0-9]*\).*/\1/p' "$log" 2>/dev/null |
        tail -n 1
}

# galera_start K [--new-cluster] [--donor NAME]: starts node K; --new-cluster makes it the
# first member of a new cluster. Another node's data comes to it by state transfer: incremental
# from a member's cache where the node's own position allows, else the whole data folder from
# the donor (by default one Galera picks). Returns once the node is synced.
galera_start() {
    local k=$1 dir new=0 donor="" position args=()
    shift
    while [ $# -gt 0 ]; do
        case $1 in
            --new-cluster) new=1; shift ;;
            --donor) donor=$2; shift 2 ;;
            *) echo "galera_start: unknown argument $1" >&2; return 2 ;;
        esac
    done
    dir=$(galera_node_dir "$k")
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ ! -d "$dir/data/mysql" ]; then
        if [ "$new" = 1 ]; then
            mariadb-install-db --no-defaults --user="$(id -un)" --datadir="$dir/data" \
                --auth-root-authentication-method=socket --skip-test-db --skip-name-resolve \
                --force >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; return 1; }
        else
            # An empty folder: the whole state comes by transfer from a member.
            mkdir -p "$dir/data"
        fi
    fi
    galera_write_config "$k"
    [ "$new" = 1 ] && args+=(--wsrep-new-cluster)
    [ -z "$donor" ] || args+=(--wsrep-sst-donor="$donor")
    # After SIGKILL the node's state file says nothing of its position: read it from InnoDB,
    # so that the node asks for the missing transactions only.
    if [ -f "$dir/data/grastate.dat" ] && grep -q '^seqno: *-1' "$dir/data/grastate.dat"; then
        position=$(galera_recovered_position "$k")
        [ -z "$position" ] || args+=(--wsrep-start-position="$position")
    fi
    : >"$dir/mariadbd.err"
    # In a subshell, so that the shell does not report the node's death when it is killed.
    (mariadbd --defaults-file="$dir/my.cnf" --user="$(id -un)" "${args[@]}" >/dev/null 2>&1 &
        echo $! >"$dir/server.pid")
    galera_wait_synced "$k"
}

# galera_pid K: the process id of node K, or nothing.
galera_pid() {
    local f
    f=$(galera_node_dir "$1")/server.pid
    [ -f "$f" ] && cat "$f"
}

# galera_sql K [ARGS...]: the client as the node's administrator over its socket.
galera_sql() {
    local k=$1
    shift
    mariadb --no-defaults --socket="$(galera_node_dir "$k")/mysql.sock" -uroot "$@"
}

# galera_state K: the node's wsrep_local_state (4 once synced), or nothing while it is down.
galera_state() {
    galera_sql "$1" -N -e "SHOW GLOBAL STATUS LIKE 'wsrep_local_state'" 2>/dev/null | cut -f2
}

# galera_wait_synced K: waits until node K is a synced member (a full state transfer of a large
# database takes a while: up to 10 minutes).
galera_wait_synced() {
    local k=$1 i pid
    pid=$(galera_pid "$k")
    for i in $(seq 1 6000); do
        [ "$(galera_state "$k")" = 4 ] && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "Galera node $k did not start; its log follows" >&2
            tail -n 40 "$(galera_node_dir "$k")/mariadbd.err" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "Galera node $k was not synced within 10 minutes" >&2
    return 1
}

# galera_kill K: SIGKILL of node K, waiting until it has ended.
galera_kill() {
    local pid
    pid=$(galera_pid "$1")
    [ -n "$pid" ] || return 0
    kill -KILL "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
    rm -f "$(galera_node_dir "$1")/server.pid"
}

# galera_stop K: a clean shutdown of node K.
galera_stop() {
    local dir pid i
    dir=$(galera_node_dir "$1")
    pid=$(galera_pid "$1") || return 0
    [ -n "$pid" ] || return 0
    galera_sql "$1" -e "SHUTDOWN" >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
    for i in $(seq 1 600); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    rm -f "$dir/server.pid"
}

# galera_bootstrap_node: the node to start a new cluster from when none runs: the one whose
# state file says it is safe to, else the one with the highest recovered position (all ended
# uncleanly), which is then marked safe.
galera_bootstrap_node() {
    local k dir best=1 best_seqno=-2 seqno position
    for k in $(seq 1 "$galera_nodes"); do
        dir=$(galera_node_dir "$k")
        [ -f "$dir/data/grastate.dat" ] || continue
        if grep -q '^safe_to_bootstrap: *1' "$dir/data/grastate.dat"; then
            echo "$k"
            return 0
        fi
        galera_write_config "$k"
        position=$(galera_recovered_position "$k")
        seqno=${position##*:}
        if [ -n "$position" ] && [ "$seqno" -gt "$best_seqno" ]; then best=$k best_seqno=$seqno; fi
    done
    dir=$(galera_node_dir "$best")
    [ ! -f "$dir/data/grastate.dat" ] ||
        sed -i 's/^safe_to_bootstrap: *0/safe_to_bootstrap: 1/' "$dir/data/grastate.dat"
    echo "$best"
}

# galera_check_start K: the node's health check for HAProxy on its check port: HTTP 200 while
# the node is synced, 503 otherwise (deploy/galera-check, run per connection by socat here and
# by systemd's socket activation on a real node).
galera_check_start() {
    local k=$1 dir root
    dir=$(galera_node_dir "$k")
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    GALERA_CHECK_SOCKET=$dir/mysql.sock socat \
        "TCP-LISTEN:${galera_check_ports[$((k - 1))]},bind=127.0.0.1,reuseaddr,fork" \
        EXEC:"$root/deploy/galera-check" >/dev/null 2>&1 &
    echo $! >"$dir/check.pid"
}

# galera_check_stop K
galera_check_stop() {
    local f
    f=$(galera_node_dir "$1")/check.pid
    [ -f "$f" ] || return 0
    kill "$(cat "$f")" 2>/dev/null || true
    rm -f "$f"
}

# galera_front_start CONFIG_OUT: HAProxy in front of the nodes (deploy/haproxy-galera.cfg with
# this machine's ports: galera_front_port for clients, galera_front_cli_port for its admin
# socket, galera_front_peer_port for the peer that keeps its stick table across a reload).
# Returns once it sends connections to a synced node; its pid is in galera_front_pid.
galera_front_start() {
    local cfg=$1 root lines="" k
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    for k in $(seq 1 "$galera_nodes"); do
        lines+="    server db$k 127.0.0.1:${galera_sql_ports[$((k - 1))]} check"
        lines+=" port ${galera_check_ports[$((k - 1))]}$([ "$k" = 1 ] || echo " backup")\n"
    done
    awk -v front="$galera_front_port" -v cli="$galera_front_cli_port" \
        -v peer="$galera_front_peer_port" -v servers="$lines" '
        /^    stats socket / { print "    stats socket ipv4@127.0.0.1:" cli " level admin"; next }
        /^    peer db-lb1 / { print "    peer db-lb1 127.0.0.1:" peer; next }
        /^    bind :3306$/ { print "    bind 127.0.0.1:" front; next }
        /^    server db[0-9]+ / { if (!done) printf "%s", servers; done = 1; next }
        { print }' "$root/deploy/haproxy-galera.cfg" >"$cfg"
    haproxy -c -q -f "$cfg"
    haproxy -db -f "$cfg" >>"${cfg%.cfg}.log" 2>&1 &
    galera_front_pid=$!
    galera_front_wait 1 UP
}

# galera_front_cli COMMAND: the answer of the front's admin socket.
galera_front_cli() {
    local fd answer
    exec {fd}<>"/dev/tcp/127.0.0.1/$galera_front_cli_port" || return 1
    echo "$1" >&"$fd"
    answer=$(timeout 5 cat <&"$fd") || true
    exec {fd}>&-
    printf '%s\n' "$answer"
}

# galera_front_status K: UP, DOWN, ... as the front's health checks see node K.
galera_front_status() {
    galera_front_cli "show stat" 2>/dev/null | awk -F, -v s="db$1" '$1 == "galera" && $2 == s { print $18 }'
}

# galera_front_wait K STATE: waits until the front sees node K in STATE (2 minutes at most).
galera_front_wait() {
    local i
    for i in $(seq 1 1200); do
        [ "$(galera_front_status "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    echo "HAProxy did not see Galera node $1 $2 within 2 minutes" >&2
    return 1
}

# galera_writer: the node the front now sends connections to (its stick table's entry).
galera_writer() {
    galera_front_cli "show table galera" 2>/dev/null | sed -n 's/.*server_key=db\([0-9]*\).*/\1/p' |
        head -n 1
}
