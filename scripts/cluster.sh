#!/usr/bin/env bash
# Several servers over one database on this machine: one private MariaDB, N application servers
# on their own ports and HAProxy on the public port in front of them (deploy/haproxy.cfg).
#
#   scripts/cluster.sh [--servers N] [--port P]
#       Builds in release mode and runs the cluster in the foreground (data under var/cluster,
#       kept between runs; servers on P+1..P+N, HAProxy's statistics page on P+N+1, its
#       stick-table peer port on P+N+2, its admin socket on 127.0.0.1:P+N+3, the servers'
#       admin listeners, which HAProxy's health checks ask, on 127.0.0.1:P+N+4..P+2N+3).
#       Ctrl-C stops HAProxy, the servers, then the database.
#   scripts/cluster.sh --check [--quick]
#       Starts a throwaway cluster of 3 servers from the test build and checks it: the
#       concurrent cases of the domain tests through HAProxy (and, without --quick, on one
#       server alone first); health checks opening no session; sessions sticking to their server, also across a reload of
#       HAProxy, and surviving a server's death as expired sessions; one server killed under
#       the 16-terminal load, with the ledger checked after; calls per second through HAProxy
#       beside one server alone.
#       --quick is the short version that scripts/test.sh runs. Non-zero on any failure.
#   scripts/cluster.sh --galera [--servers N] [--port P]
#       The same over a Galera cluster of 3 MariaDB nodes behind HAProxy's database front, one
#       node writing and the others as backups (deploy/haproxy-galera.cfg), data under
#       var/cluster/galera; the front on the database port (33307, QUORVI_DB_PORT).
#   scripts/cluster.sh --galera --check [--kills N] [--quick]
#       A throwaway Galera cluster: the 16-terminal load with the writing node killed (SIGKILL)
#       N times (5; 2 with --quick) and rejoined by state transfer, the ledger checked on every
#       node, the numbering of computed keys and the locks' work tables checked after, and the
#       figures of each switch of writer. Takes about 5 minutes; not part of scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

servers=3
public_port=${QUORVI_PORT:-8080}
mode=run
quick=0
galera=0
kills=
while [ $# -gt 0 ]; do
    case $1 in
        --servers) servers=$2; shift 2 ;;
        --port) public_port=$2; shift 2 ;;
        --check) mode=check; shift ;;
        --quick) quick=1; shift ;;
        --galera) galera=1; shift ;;
        --kills) kills=$2; shift 2 ;;
        -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
    esac
done
case $servers in '' | *[!0-9]* | 0 | 1) echo "--servers needs a number of at least 2" >&2; exit 2 ;; esac
[ "$mode" = check ] && servers=3
[ -z "$kills" ] || [ "$galera" = 1 ] || { echo "--kills goes with --galera --check" >&2; exit 2; }
case ${kills:-1} in *[!0-9]* | 0) echo "--kills needs a number of at least 1" >&2; exit 2 ;; esac

# The Galera nodes' state-transfer scripts come with mariadb-server (whose own service is not
# used: the nodes are private ones).
if [ "$galera" = 1 ]; then
    QUORVI_DEPS_EXTRA="${QUORVI_DEPS_EXTRA:-} mariadb-server" scripts/deps.sh test
else
    scripts/deps.sh test
fi
. scripts/db.sh
. scripts/ports.sh
. tests/reliability/load_progress.sh
. scripts/galera.sh

server_pids=()
server_ports=()
admin_ports=()
haproxy_pid=
dbdir=
stop_all() {
    trap - INT TERM EXIT
    [ -z "$haproxy_pid" ] || kill -TERM "$haproxy_pid" 2>/dev/null || true
    local pid
    for pid in "${server_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${server_pids[@]}" $haproxy_pid; do wait "$pid" 2>/dev/null || true; done
    [ -z "$dbdir" ] || db_stop "$dbdir"
    [ -z "${galera_front_pid:-}" ] || { kill -TERM "$galera_front_pid" 2>/dev/null; wait "$galera_front_pid" 2>/dev/null; } || true
    if [ -n "${galera_dir:-}" ]; then
        for pid in $(seq 1 "$galera_nodes"); do galera_check_stop "$pid"; galera_stop "$pid"; done
    fi
    [ -z "${cleanup_dir:-}" ] || rm -rf "$cleanup_dir"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# wait_for_echo PORT PID: waits until the server (or HAProxy) on PORT answers EchoString.
wait_for_echo() {
    local port=$1 pid=$2 i
    for i in $(seq 1 600); do
        if curl -s -o /dev/null -m 2 "http://127.0.0.1:$port/datasnap/rest/TSM/EchoString/up"; then
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || { echo "process $pid serving port $port ended" >&2; return 1; }
        sleep 0.1
    done
    echo "nothing answered on port $port within 60 s" >&2
    return 1
}

# start_server K: starts server K (1-based) of the cluster folder $cluster on its port.
start_server() {
    local k=$1 dir=$cluster/server$1
    QUORVI_DB_PASSWORD=$db_password "$build/srvquorvi" --headless --ini "$dir/Srv.ini" \
        >>"$dir/server.log" 2>&1 &
    server_pids[$((k - 1))]=$!
}

# operator_ports: the ports of the servers, the statistics page, the stick-table peer,
# HAProxy's admin socket and the servers' admin listeners, in that order after the public port.
operator_ports() {
    local k
    for k in $(seq 1 "$servers"); do server_ports[$((k - 1))]=$((public_port + k)); done
    stats_port=$((public_port + servers + 1))
    peer_port=$((public_port + servers + 2))
    cli_port=$((public_port + servers + 3))
    for k in $(seq 1 "$servers"); do admin_ports[$((k - 1))]=$((cli_port + k)); done
}

# haproxy_cli COMMAND: the answer of HAProxy's admin socket.
haproxy_cli() {
    local fd answer
    exec {fd}<>"/dev/tcp/127.0.0.1/$cli_port" || return 1
    echo "$1" >&"$fd"
    answer=$(timeout 5 cat <&"$fd") || true
    exec {fd}>&-
    printf '%s\n' "$answer"
}

# wait_haproxy_synced: waits until the running HAProxy has finished the start-up sync of its
# stick table: only entries made after it pass to the next process on a reload.
wait_haproxy_synced() {
    local i flags
    for i in $(seq 1 300); do
        flags=$(haproxy_cli "show peers sessions" 2>/dev/null | grep -o 'flags=0x[0-9a-f]*' | head -n 1)
        flags=${flags#flags=}
        [ -z "$flags" ] || (((flags & 2) == 0)) || return 0
        sleep 0.1
    done
    echo "HAProxy's stick table did not sync within 30 s" >&2
    return 1
}

# wait_servers_up: waits until HAProxy's health checks see every server up.
wait_servers_up() {
    local i
    for i in $(seq 1 600); do
        # "show stat" is CSV: proxy, server, ..., the 18th field the status.
        [ "$(haproxy_cli "show stat" 2>/dev/null |
            awk -F, '$1 == "servers" && $2 ~ /^app/ && $18 != "UP"' | wc -l)" -eq 0 ] && return 0
        sleep 0.1
    done
    echo "HAProxy did not see every server up within 60 s" >&2
    return 1
}

# start_cluster: with the database running and server_ports, admin_ports, stats_port,
# peer_port and cli_port set, writes each server's settings, starts the servers and HAProxy, and returns once
# all of them answer.
start_cluster() {
    local k dir
    # Every server seals and opens stored passwords with the same key.
    if [ ! -f "$cluster/password.key" ]; then
        (umask 077 && head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$cluster/password.key")
    fi
    for k in $(seq 1 "$servers"); do
        dir=$cluster/server$k
        mkdir -p "$dir"
        (umask 077 && cat >"$dir/FDConnectionDefs.ini" <<INI
[QuorviCon]
DriverID=MySQL
Server=127.0.0.1
Port=$db_port
Database=$db_name
User_Name=$db_user
CharacterSet=utf8mb4
INI
)
        # The admin listener (on 127.0.0.1) answers HAProxy's health checks.
        printf '[KVT]\nPorta=%s\n\n[Servidor]\nPasswordKeyFile=%s\nAdminPort=%s\n' \
            "${server_ports[$((k - 1))]}" "$cluster/password.key" "${admin_ports[$((k - 1))]}" \
            >"$dir/Srv.ini"
        start_server "$k"
    done
    for k in $(seq 1 "$servers"); do
        wait_for_echo "${server_ports[$((k - 1))]}" "${server_pids[$((k - 1))]}" ||
            { tail -n 20 "$cluster/server$k/server.log" >&2; return 1; }
    done

    # deploy/haproxy.cfg with this machine's ports and servers, and fewer connections than a
    # machine of its own would take (each needs two descriptors, which a shell may limit).
    local lines=""
    for k in $(seq 1 "$servers"); do
        lines+="    server app$k 127.0.0.1:${server_ports[$((k - 1))]} port ${admin_ports[$((k - 1))]}\n"
    done
    awk -v public="$public_port" -v stats="$stats_port" -v peer="$peer_port" -v servers="$lines" \
        -v cli="$cli_port" '
        /^    bind :[0-9]+$/ { print "    bind 127.0.0.1:" public; next }
        /^    stats socket / { print "    stats socket ipv4@127.0.0.1:" cli " level admin"; next }
        /^    maxconn [0-9]+$/ { print "    maxconn 4000"; next }
        /^    peer lb1 127\.0\.0\.1:10001$/ { print "    peer lb1 127.0.0.1:" peer; next }
        /^    bind 127\.0\.0\.1:8404$/ { print "    bind 127.0.0.1:" stats; next }
        /^    server app[0-9]+ / { if (!done) printf "%s", servers; done = 1; next }
        { print }' deploy/haproxy.cfg >"$cluster/haproxy.cfg"
    haproxy -c -q -f "$cluster/haproxy.cfg"
    haproxy -db -f "$cluster/haproxy.cfg" >>"$cluster/haproxy.log" 2>&1 &
    haproxy_pid=$!
    wait_for_echo "$public_port" "$haproxy_pid" || { cat "$cluster/haproxy.log" >&2; return 1; }
    wait_haproxy_synced
    echo "cluster: HAProxy on 127.0.0.1:$public_port (statistics on :$stats_port)," \
        "servers on ${server_ports[*]}, database on :$db_port" >&2
}

# start_galera_tier: with galera_dir, galera_nodes and every node's ports set, starts the nodes
# (the first bootstraps the cluster; on later runs the one safe to bootstrap from), their
# health checks and HAProxy's database front, whose port becomes the servers' database port.
start_galera_tier() {
    local k first=1
    galera_available || exit 1
    [ ! -d "$(galera_node_dir 1)/data/mysql" ] || first=$(galera_bootstrap_node)
    galera_start "$first" --new-cluster
    for k in $(seq 1 "$galera_nodes"); do [ "$k" = "$first" ] || galera_start "$k"; done
    for k in $(seq 1 "$galera_nodes"); do galera_check_start "$k"; done
    galera_front_start "$cluster/haproxy-galera.cfg"
    db_port=$galera_front_port
    dbdir=
    galera_first=$first
    echo "galera: $galera_nodes nodes synced on ${galera_sql_ports[*]}, HAProxy's front on" \
        ":$galera_front_port writing to node $(galera_writer_now)" >&2
}

# galera_writer_now: the node that a new connection through the front reaches.
galera_writer_now() {
    local name
    name=$(MYSQL_PWD=${db_password:-} mariadb --no-defaults -h 127.0.0.1 -P "$galera_front_port" \
        -u "${db_user:-root}" -N -e "SELECT @@wsrep_node_name" 2>/dev/null) || true
    [ -n "$name" ] || name=node$(galera_writer)
    echo "${name#node}"
}

if [ "$mode" = run ]; then
    build=${QUORVI_BUILD:-$root/build-release}
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVI_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)" --target srvquorvi
    cluster=$root/var/cluster
    mkdir -p "$cluster"
    chmod 700 "$root/var" "$cluster"
    db_port=${QUORVI_DB_PORT:-33307}
    db_name=${QUORVI_DB_NAME:-quorvi}
    db_user=quorvi
    if [ ! -f "$cluster/db-password" ]; then
        (umask 077 && head -c 24 /dev/urandom | base64 | tr -d '/+=' >"$cluster/db-password")
    fi
    db_password=$(cat "$cluster/db-password")
    if [ "$galera" = 1 ]; then
        # Node K on QUORVI_GALERA_PORT+10(K-1) for clients and the next four ports for group
        # communication, incremental and full state transfer and its health check.
        galera_dir=$cluster/galera
        galera_nodes=3
        base=${QUORVI_GALERA_PORT:-33320}
        for k in 1 2 3; do
            galera_sql_ports[$((k - 1))]=$((base + 10 * (k - 1)))
            galera_gcomm_ports[$((k - 1))]=$((base + 10 * (k - 1) + 1))
            galera_ist_ports[$((k - 1))]=$((base + 10 * (k - 1) + 2))
            galera_sst_ports[$((k - 1))]=$((base + 10 * (k - 1) + 3))
            galera_check_ports[$((k - 1))]=$((base + 10 * (k - 1) + 4))
        done
        galera_front_port=$db_port
        galera_front_cli_port=$((base + 30))
        galera_front_peer_port=$((base + 31))
        start_galera_tier
        db_provision "$(galera_node_dir "$galera_first")" "$db_name" "$db_user" "$db_password"
    else
        dbdir=$cluster/db
        db_start "$dbdir" "$db_port"
        db_provision "$dbdir" "$db_name" "$db_user" "$db_password"
    fi
    operator_ports
    start_cluster
    echo "cluster: running; Ctrl-C stops it" >&2
    wait "$haproxy_pid" || true
    haproxy_pid=
    exit 0
fi

# --check: everything comes from the test build, configured as scripts/test.sh configures it.
build=${QUORVI_TEST_BUILD:-$root/build-test}
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
if [ "${QUORVI_CLUSTER_NO_BUILD:-}" != 1 ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVI_SANITIZE=ON \
        -DQUORVI_TESTS=ON -DQUORVI_BENCH=ON -DCMAKE_CXX_FLAGS="-Werror" >/dev/null
fi
if [ "$galera" = 1 ]; then
    . tests/cluster/galera_check.sh
    exit 0
fi

# The concurrent cases of the domain tests: test program and the cases it runs.
domain_cases=(
    "sales_concurrency_test SaleConcurrency.SixteenSessionsSendingOneSaleStoreItOnce"
    "sales_cancellation_test SaleCancellation.SessionsCancellingOneSaleAtOnceReturnItsStockOnce"
    "sales_consignment_test Consignment.SessionsRecordingAtOnceKeepEachCustomersItems"
    "sales_devices_test SalesForce.SessionsSendingOneSaleAtOnceStoreItOnce:SalesForce.DavsRecordedAtOnceKeepTheirItemsUnderTheirOwnHeaders"
    "finance_payables_test Payables.ConcurrentOperationsGetTheirOwnNumbers"
    "purchase_payables_test Payables.EightEntriesGeneratedAtOnceKeepTheirOwnPayments"
    "purchase_card_test Card.CardsAskedForAtOnceNeverMix"
    "masterdata_staff_test Staff.ConcurrentEmployeeInsertsNeverShareACode"
    "reports_test Comparison.RunsAtTheSameTimeEachAnswerTheirOwnRows"
    "bar_test Bar.TwoJoinsIntoOneOrderAtOnceNumberTheirItemsApart:Bar.TwoBarSalesClosingAtOnceAreNumberedByTheirOwnHeaders"
)
targets=(srvquorvi cluster_test bench_cluster_calls)
for c in "${domain_cases[@]}"; do targets+=("${c%% *}"); done
have_terminal_load=0
if [ -f tests/reliability/CMakeLists.txt ] &&
    grep -q 'terminal_load' tests/reliability/CMakeLists.txt; then
    have_terminal_load=1
    targets+=(terminal_load)
fi
if [ "${QUORVI_CLUSTER_NO_BUILD:-}" != 1 ]; then
    cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >"$build/cluster-build.log" 2>&1 ||
        { tail -n 60 "$build/cluster-build.log" >&2; exit 1; }
fi

cleanup_dir=$(mktemp -d /tmp/quorvi-cluster.XXXXXX)
cluster=$cleanup_dir
port_claim db_port
port_claim public_port
for k in $(seq 1 "$servers"); do port_claim "server_ports[$((k - 1))]"; done
for k in $(seq 1 "$servers"); do port_claim "admin_ports[$((k - 1))]"; done
port_claim stats_port
port_claim peer_port
port_claim cli_port
db_name=quorvi_test
db_user=quorvi_test
dbdir=$cluster/db
db_start "$dbdir" "$db_port"
db_password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
# The domain tests and the load driver use the same account and database as the servers.
db_test_setup "$dbdir" "$db_port" "$db_password" "$build"
start_cluster

failures=()
# run_domain_cases PORT LABEL: every concurrent domain case with its calls sent to PORT.
run_domain_cases() {
    local port=$1 label=$2 c program filter log bin
    for c in "${domain_cases[@]}"; do
        program=${c%% *}
        filter=${c#* }
        log=$cluster/$program.$port.log
        bin=$(find "$build/tests" -name "$program" -type f -perm -u+x | head -n 1)
        # A case renamed away would run nothing and pass: at least one must have run.
        if QUORVI_TEST_TARGET_PORT=$port "$bin" --gtest_filter="$filter" >"$log" 2>&1 &&
            grep -q '^\[  PASSED  \] [1-9]' "$log"; then
            printf '  %-24s %-40s ok\n' "$label" "$program"
        else
            printf '  %-24s %-40s FAILED\n' "$label" "$program"
            tail -n 40 "$log"
            failures+=("$program ($label)")
        fi
    done
}

# restart_dead_servers: starts again every server whose process has ended.
restart_dead_servers() {
    local k
    for k in $(seq 1 "$servers"); do
        if ! kill -0 "${server_pids[$((k - 1))]}" 2>/dev/null ||
            ! curl -s -o /dev/null -m 2 "http://127.0.0.1:${server_ports[$((k - 1))]}/"; then
            wait "${server_pids[$((k - 1))]}" 2>/dev/null || true
            start_server "$k"
            wait_for_echo "${server_ports[$((k - 1))]}" "${server_pids[$((k - 1))]}"
        fi
    done
}

# metric K NAME: the figure NAME of server K's /metrics.
metric() {
    curl -s -m 5 "http://127.0.0.1:${admin_ports[$(($1 - 1))]}/metrics" |
        awk -v name="$2" '$1 == name { print $2 }'
}

# Nothing but HAProxy's health checks reaches the servers now: two more checks of each must
# leave its sessions as they were.
echo "== health checks open no session" >&2
wait_servers_up
sessions_before=() checks_before=()
for k in $(seq 1 "$servers"); do
    sessions_before[$k]=$(metric "$k" quorvi_sessions)
    checks_before[$k]=$(metric "$k" quorvi_ready_checks_total)
done
checked=0
for i in $(seq 1 600); do
    checked=1
    for k in $(seq 1 "$servers"); do
        checks=$(metric "$k" quorvi_ready_checks_total)
        [ "${checks:-0}" -ge $((${checks_before[$k]:-0} + 2)) ] || checked=0
    done
    [ "$checked" = 0 ] || break
    sleep 0.1
done
if [ "$checked" = 0 ]; then
    echo "  FAILED: HAProxy did not check every server twice within 60 s" >&2
    failures+=("health checks")
fi
for k in $(seq 1 "$servers"); do
    sessions=$(metric "$k" quorvi_sessions)
    checks=$(metric "$k" quorvi_ready_checks_total)
    checks=$((${checks:-0} - ${checks_before[$k]:-0}))
    if [ -n "$sessions" ] && [ "$sessions" = "${sessions_before[$k]}" ]; then
        echo "  server $k: $sessions sessions before and after $checks health checks" >&2
    else
        echo "  FAILED: server $k: ${sessions_before[$k]} sessions before $checks health" \
            "checks, ${sessions:-none} after" >&2
        failures+=("health checks opened sessions on server $k")
    fi
done

echo "== concurrent domain cases" >&2
if [ "$quick" = 0 ]; then
    run_domain_cases "${server_ports[0]}" "one server"
fi
run_domain_cases "$public_port" "3 servers via HAProxy"

# cluster_test FILTER: the cluster's checks of sessions whose names match FILTER.
cluster_test() {
    local log=$cluster/cluster_test.$RANDOM.log
    if QUORVI_CLUSTER_PORT=$public_port \
        QUORVI_CLUSTER_SERVER_PORTS=$(IFS=,; echo "${server_ports[*]}") \
        QUORVI_CLUSTER_SERVER_PIDS=$(IFS=,; echo "${server_pids[*]}") \
        QUORVI_CLUSTER_RELOAD_FILE=$cluster/reload-sessions.txt \
        "$build/tests/cluster/cluster_test" --gtest_filter="$1" >"$log" 2>&1 &&
        grep -q '^\[  PASSED  \] [1-9]' "$log"; then
        grep -E '^\[ +OK ' "$log" | sed 's/^/  /'
    else
        tail -n 60 "$log"
        failures+=("cluster_test $1")
    fi
}

# reload_haproxy: a new HAProxy takes over from the running one, as "systemctl reload" does;
# the old one hands its stick table over and ends.
reload_haproxy() {
    local old=$haproxy_pid
    haproxy -db -f "$cluster/haproxy.cfg" -sf "$old" >>"$cluster/haproxy.log" 2>&1 &
    haproxy_pid=$!
    wait "$old" 2>/dev/null || true
    wait_for_echo "$public_port" "$haproxy_pid"
    wait_haproxy_synced
}

echo "== sessions: sticking to their server, across a reload of HAProxy, and a server's death" >&2
cluster_test '*BeforeAReload*'
reload_haproxy
cluster_test '*AfterAReload*'
cluster_test '-*Reload*'
restart_dead_servers
wait_servers_up

echo "== one server killed under the 16-terminal load" >&2
if [ "$have_terminal_load" = 0 ]; then
    echo "  NOT RUN: terminal_load is not in this tree yet (tests/reliability, from the" \
        "reliability work); the kill-under-load step and its ledger check are skipped" >&2
else
    tl=$build/tests/reliability/terminal_load
    [ -x "$tl" ] || tl=$(find "$build" -name terminal_load -type f -perm -u+x | head -n 1)
    tag=CL$RANDOM
    sales=$([ "$quick" = 1 ] && echo 15 || echo 60)
    ports=$public_port
    if "$tl" prepare --tag "$tag" >"$cluster/load-prepare.log" 2>&1; then
        # The terminals go on past their sales until the kill is behind them.
        "$tl" run --host 127.0.0.1 --port "$ports" --terminals 16 --sales "$sales" --tag "$tag" \
            --deadline-seconds 300 --acknowledged "$cluster/acknowledged.txt" \
            --until-file "$cluster/load-enough" >"$cluster/load-run.log" 2>&1 &
        load_pid=$!
        # Kill the second server once a quarter of the sales are stored.
        if wait_stored "$tag" $((16 * sales / 4)) "$load_pid"; then
            kill -KILL "${server_pids[1]}"
            echo "  killed server 2 (pid ${server_pids[1]}) with $(stored_sales "$tag") of" \
                "$((16 * sales)) sales stored" >&2
            wait_stored "$tag" $((16 * sales)) "$load_pid" || true
        else
            failures+=("terminal_load ended before the kill")
        fi
        touch "$cluster/load-enough"
        if wait "$load_pid"; then
            sed 's/^/  run: /' "$cluster/load-run.log"
        else
            tail -n 20 "$cluster/load-run.log"
            failures+=("terminal_load run")
        fi
        if "$tl" check --tag "$tag" --acknowledged "$cluster/acknowledged.txt" \
            >"$cluster/load-check.log" 2>&1; then
            sed 's/^/  check: /' "$cluster/load-check.log"
        else
            tail -n 40 "$cluster/load-check.log"
            failures+=("ledger check")
        fi
    else
        tail -n 20 "$cluster/load-prepare.log"
        failures+=("terminal_load prepare")
    fi
    restart_dead_servers
    wait_servers_up
fi

echo "== calls per second through HAProxy beside one server alone" >&2
if ! "$build/bench/bench_cluster_calls" --port "$public_port" --baseline-port "${server_ports[0]}" \
    --sessions 16 --seconds "$([ "$quick" = 1 ] && echo 2 || echo 10)"; then
    failures+=(bench_cluster_calls)
fi

if [ ${#failures[@]} -gt 0 ]; then
    echo "cluster check FAILED: ${failures[*]} (logs kept in $cluster)" >&2
    cleanup_dir=
    exit 1
fi
echo "cluster check passed" >&2
