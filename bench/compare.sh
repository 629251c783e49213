#!/usr/bin/env bash
# The comparing proxy's cost to the clients: a read of one price row over keep-alive HTTP at 16
# and 64 connections, through quorvi-compare and straight to the primary, the two taking turns
# in the same run (BENCH_ROUNDS rounds, 3 by default; medians). Then the same with the
# candidate stopped and with it frozen (SIGSTOP: it takes connections and never answers), the
# clients' p99 through the proxy beside their p99 straight to the primary. The primary and the
# candidate are two servers of ours, each over a MariaDB of its own loaded with the same rows.
# As in a shop, where the proxy runs on a machine of its own in front of the primary and the
# candidate with its replica on another, each gets cores of its own where there are enough of
# them among those allowed (taskset -c 0-2,6-9: wrk, the primary and its database on 0-2, the
# proxy on 6-7, the candidate and its database on 8-9); BENCH_PRIMARY_CPUS, BENCH_PROXY_CPUS and
# BENCH_CANDIDATE_CPUS set the placement instead. The proxy sizes its threads from its cores.
# Prints the placement and the figures (bench/turns.h's lines for bench/all.sh); asserts nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/ports.sh
QUORVI_DEPS_EXTRA="wrk" scripts/deps.sh test
. scripts/db.sh
build=${QUORVI_BUILD:-$root/build-release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVI_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target srvquorvi quorvi-compare >/dev/null
duration=${BENCH_SECONDS:-10}
rounds=${BENCH_ROUNDS:-3}

work=$(mktemp -d /tmp/quorvi-bench-compare.XXXXXX)
port_claim primary_db_port
port_claim candidate_db_port
port_claim primary_port
port_claim candidate_port
port_claim proxy_port
pids=()
cleanup() {
    # Some have ended already (the stopped candidate): a kill that finds none is no failure.
    for pid in "${pids[@]}"; do
        kill -CONT "$pid" 2>/dev/null || true
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    db_stop "$work/db-primary"
    db_stop "$work/db-candidate"
    rm -rf "$work"
}
trap cleanup EXIT

# The cores this script may use, one a line.
allowed=$(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status | tr ',' '\n' |
    awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }')
n=$(wc -l <<<"$allowed")
cores() { sed -n "$1,$2p" <<<"$allowed" | paste -sd,; }
if [ "$n" -ge 7 ]; then
    primary_cpus=$(cores 1 $((n - 4))) proxy_cpus=$(cores $((n - 3)) $((n - 2)))
    candidate_cpus=$(cores $((n - 1)) "$n")
elif [ "$n" -ge 4 ]; then
    primary_cpus=$(cores 1 $((n - 2))) proxy_cpus=$(cores $((n - 1)) $((n - 1)))
    candidate_cpus=$(cores "$n" "$n")
elif [ "$n" -eq 3 ]; then
    primary_cpus=$(cores 1 2) proxy_cpus=$primary_cpus candidate_cpus=$(cores 3 3)
else
    primary_cpus=$(cores 1 "$n") proxy_cpus=$primary_cpus candidate_cpus=$primary_cpus
fi
primary_cpus=${BENCH_PRIMARY_CPUS:-$primary_cpus}
proxy_cpus=${BENCH_PROXY_CPUS:-$proxy_cpus}
candidate_cpus=${BENCH_CANDIDATE_CPUS:-$candidate_cpus}
echo "cores: wrk, the primary and its database on $primary_cpus; the proxy on $proxy_cpus;" \
    "the candidate and its database on $candidate_cpus"
on_primary_cores() { taskset -c "$primary_cpus" "$@"; }

for side in primary candidate; do
    dir=$work/db-$side
    port_var=${side}_db_port
    cpus_var=${side}_cpus
    mkdir -p "$dir"
    (taskset -pc "${!cpus_var}" "$BASHPID" >/dev/null && db_start "$dir" "${!port_var}")
    db_sql "$dir" <<SQL
CREATE USER 'bench'@'127.0.0.1' IDENTIFIED BY 'bench';
GRANT ALL PRIVILEGES ON *.* TO 'bench'@'127.0.0.1';
CREATE DATABASE quorvi_$side CHARACTER SET utf8mb4;
SQL
    db_load_schema "$dir" "quorvi_$side"
    db_sql "$dir" <<SQL
INSERT INTO quorvi_$side.kvtppc (ID, ID_PRODUTO, ID_FILIAL, VLRCUSTO, VLRCOMPRA, VLRVENDA, DTHR_ALTERACAO)
VALUES (1, 10, 1, 1.25, 1.10, 2.50, '2026-12-01 10:00:00');
SQL
done

# start_server SIDE PORT: a server of ours over quorvi_SIDE, its log unwritten per call.
start_server() {
    mkdir -p "$work/$1"
    printf '[KVT]\nPorta=%s\n[Servidor]\nLogLevel=notice\nMaxConnections=20000\n' "$2" >"$work/$1/Srv.ini"
    local db_port_var=${1}_db_port cpus_var=${1}_cpus
    printf '[QuorviCon]\nDriverID=MySQL\nServer=127.0.0.1\nPort=%s\nDatabase=quorvi_%s\nUser_Name=bench\nPassword=bench\nCharacterSet=utf8mb4\n' \
        "${!db_port_var}" "$1" >"$work/$1/FDConnectionDefs.ini"
    taskset -c "${!cpus_var}" "$build/srvquorvi" --ini "$work/$1/Srv.ini" --headless 2>>"$work/$1.log" &
    pids+=($!)
    eval "${1}_pid=$!"
    for _ in $(seq 1 100); do curl -s "http://127.0.0.1:$2/" >/dev/null && break; sleep 0.1; done
}
start_server primary "$primary_port"
start_server candidate "$candidate_port"
taskset -c "$proxy_cpus" "$build/quorvi-compare" --primary "http://127.0.0.1:$primary_port" \
    --candidate "http://127.0.0.1:$candidate_port" --port "$proxy_port" --report-dir "$work" \
    ${BENCH_PROXY_THREADS:+--threads "$BENCH_PROXY_THREADS"} --candidate-timeout-ms 2000 \
    2>>"$work/proxy.log" &
pids+=($!)
for _ in $(seq 1 100); do curl -s "http://127.0.0.1:$proxy_port/" >/dev/null && break; sleep 0.1; done

call=/datasnap/rest/TSM/GetPrecoCusto/0/10/0
# A session opened through the proxy, so that the candidate has one standing for it; wrk sends
# its id with every request, straight or through the proxy.
session=$(curl -si "http://127.0.0.1:$proxy_port$call" |
    sed -n 's/^Pragma: dssession=\([^,]*\),.*/\1/p' | tr -d '\r')
printf 'wrk.headers["Pragma"] = "dssession=%s"\n' "$session" >"$work/session.lua"

# rps p99 errors of one wrk run
measure() {
    local out rps p99 errors non2xx
    out=$(on_primary_cores wrk -t2 -c"$1" -d"${duration}s" --timeout 10s --latency -s "$work/session.lua" "$2" 2>&1)
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    p99=$(awk '$1=="99%" {print $2}' <<<"$out")
    errors=$(awk '/Socket errors/ {gsub(",",""); print $4+$6+$8+$10}' <<<"$out")
    non2xx=$(awk '/Non-2xx/ {print $5}' <<<"$out")
    echo "$rps $(in_ms "${p99:-0}") $((${errors:-0} + ${non2xx:-0}))"
}
in_ms() {
    awk -v t="$1" 'BEGIN {
        v = t + 0
        if (t ~ /us$/) v /= 1000; else if (t ~ /ms$/) v += 0; else if (t ~ /s$/) v *= 1000
        printf "%.3f", v }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# turns LABEL CONNECTIONS: proxied and direct in turns; prints the figures' lines.
turns() {
    local label=$1 c=$2 round ours=() base=() ours_p99=() base_p99=()
    for round in $(seq "$rounds"); do
        read -r p_rps p_p99 p_err < <(measure "$c" "http://127.0.0.1:$proxy_port$call")
        read -r d_rps d_p99 d_err < <(measure "$c" "http://127.0.0.1:$primary_port$call")
        printf '%-28s %5s %5s %12s %9s ms %12s %9s ms\n' "$label" "$c" "$round" "$p_rps" "$p_p99" \
            "$d_rps" "$d_p99"
        [ "$p_err" = 0 ] || echo "  through the proxy: $p_err failed requests"
        [ "$d_err" = 0 ] || echo "  direct: $d_err failed requests"
        ours+=("$p_rps") base+=("$d_rps") ours_p99+=("$p_p99") base_p99+=("$d_p99")
    done
    printf '==\tcomparing proxy, %s, %s connections (calls/s; direct to the primary)\t%s\t%s\tcalls/s\tratio >= 0.8\n' \
        "$label" "$c" "$(median "${ours[@]}")" "$(median "${base[@]}")"
    printf '==\tcomparing proxy p99, %s, %s connections (ms; direct to the primary)\t%s\t%s\tms\tratio <= 1.2\n' \
        "$label" "$c" "$(median "${ours_p99[@]}")" "$(median "${base_p99[@]}")"
}

printf '%-28s %5s %5s %12s %12s %12s %12s\n' case conns round proxy/s p99 direct/s p99
turns "candidate answering" 16
turns "candidate answering" 64
kill -STOP "$candidate_pid"
turns "candidate frozen" 64
kill -CONT "$candidate_pid"
kill "$candidate_pid"
wait "$candidate_pid" 2>/dev/null || true
turns "candidate stopped" 64

curl -s "http://127.0.0.1:$proxy_port/" >/dev/null
kill -USR1 "${pids[2]}"
sleep 1
echo "the proxy's report: calls seen and their outcome"
awk '/"totals"/,/}/' "$work/compare-report.json"
