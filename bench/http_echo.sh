#!/usr/bin/env bash
# EchoString over keep-alive HTTP at 1, 16, 64 and 256 connections, beside nginx answering a
# static body of the same size on this machine in the same run, the two taking turns
# (BENCH_ROUNDS rounds, 3 by default; medians); then 1,000 connections, and the server's memory
# with 10,000 live sessions. Prints the figures (bench/turns.h's lines for bench/all.sh);
# asserts nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/ports.sh
QUORVI_DEPS_EXTRA="wrk nginx-light" scripts/deps.sh test
build=${QUORVI_BUILD:-$root/build-release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVI_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target srvquorvi >/dev/null
duration=${BENCH_SECONDS:-10}

work=$(mktemp -d /tmp/quorvi-bench.XXXXXX)
port_claim server_port
port_claim nginx_port
cleanup() {
    [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

body='{"result":["abc"]}'
cat >"$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx.err;
events { worker_connections 4096; }
http {
    access_log off;
    keepalive_requests 1000000;
    server {
        listen 127.0.0.1:$nginx_port;
        location / { default_type application/json; return 200 '$body'; }
    }
}
CONF
nginx -c "$work/nginx.conf"

# No line per call, as nginx runs here without its access log.
printf '[KVT]\nPorta=%s\n[Servidor]\nMaxConnections=20000\nLogLevel=notice\n' "$server_port" >"$work/Srv.ini"
start_server() {
    "$build/srvquorvi" --ini "$work/Srv.ini" --headless 2>>"$work/server.log" &
    server_pid=$!
    for _ in $(seq 1 100); do curl -s "http://127.0.0.1:$server_port/" >/dev/null && break; sleep 0.1; done
}
start_server

# Opens a session; wrk sends its id with every request.
new_session() {
    local session
    session=$(curl -si "http://127.0.0.1:$server_port/datasnap/rest/TSM/EchoString/abc/" |
        sed -n 's/^Pragma: dssession=\([^,]*\),.*/\1/p' | tr -d '\r')
    printf 'wrk.headers["Pragma"] = "dssession=%s"\n' "$session" >"$work/session.lua"
}
new_session
echo_url="http://127.0.0.1:$server_port/datasnap/rest/TSM/EchoString/abc/"

# rps p50 p99 errors of one wrk run
measure() {
    local out
    out=$(wrk -t"$(($1 < 2 ? 1 : 2))" -c"$1" -d"${duration}s" --timeout 10s --latency ${3:+-s "$3"} "$2" 2>&1)
    local rps p50 p99 errors non2xx
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    p50=$(awk '$1=="50%" {print $2}' <<<"$out")
    p99=$(awk '$1=="99%" {print $2}' <<<"$out")
    errors=$(awk '/Socket errors/ {gsub(",",""); print $4+$6+$8+$10}' <<<"$out")
    non2xx=$(awk '/Non-2xx/ {print $5}' <<<"$out")
    echo "$rps ${p50:-?} ${p99:-?} $((${errors:-0} + ${non2xx:-0}))"
}

# wrk prints latencies with their unit (812.00us, 1.20ms, 2.01s): in ms.
in_ms() {
    awk -v t="$1" 'BEGIN {
        v = t + 0
        if (t ~ /us$/) v /= 1000; else if (t ~ /ms$/) v += 0; else if (t ~ /s$/) v *= 1000
        printf "%.3f", v }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

rounds=${BENCH_ROUNDS:-3}
printf '%-6s %5s %12s %9s %9s %12s %9s %9s %7s\n' conns round server/s p50 p99 nginx/s p50 p99 ratio
for c in 1 16 64 256; do
    ours=() base=() p99s=()
    for round in $(seq "$rounds"); do
        read -r s_rps s_p50 s_p99 s_err < <(measure "$c" "$echo_url" "$work/session.lua")
        read -r n_rps n_p50 n_p99 n_err < <(measure "$c" "http://127.0.0.1:$nginx_port/" "$work/session.lua")
        ratio=$(awk -v a="$s_rps" -v b="$n_rps" 'BEGIN {printf "%.2f", a / b}')
        printf '%-6s %5s %12s %9s %9s %12s %9s %9s %7s\n' "$c" "$round" "$s_rps" "$s_p50" \
            "$s_p99" "$n_rps" "$n_p50" "$n_p99" "$ratio"
        [ "$s_err" = 0 ] || echo "  server: $s_err failed or refused requests at $c connections"
        ours+=("$s_rps") base+=("$n_rps") p99s+=("$(in_ms "$s_p99")")
    done
    if [ "$c" = 64 ]; then
        printf '==\tEchoString, 64 connections (calls/s; nginx static answer)\t%s\t%s\tcalls/s\tratio >= 0.8\n' \
            "$(median "${ours[@]}")" "$(median "${base[@]}")"
        printf '==\tEchoString p99, 64 connections\t%s\t-\tms\tours < 10\n' "$(median "${p99s[@]}")"
    fi
done

read -r rps p50 p99 err < <(measure 1000 "$echo_url" "$work/session.lua")
echo "1000 connections: $rps req/s, p99 $p99, failed or refused: $err"

# On a fresh server, warmed by a few calls on every worker: after the loads above, the new
# sessions would take memory those loads freed and show nothing.
kill "$server_pid" && wait "$server_pid" 2>/dev/null || true
start_server
new_session
wrk -t2 -c64 -d2s -s "$work/session.lua" "$echo_url" >/dev/null 2>&1
# Every request without a session id opens a new session.
rss_before=$(awk '/VmRSS/ {print $2}' "/proc/$server_pid/status")
cat >"$work/new-sessions.lua" <<'LUA'
local count = 0
function response()
    count = count + 1
    if count >= 5000 then wrk.thread:stop() end
end
LUA
wrk -t2 -c8 -d60s -s "$work/new-sessions.lua" "$echo_url" >/dev/null 2>&1
rss_after=$(awk '/VmRSS/ {print $2}' "/proc/$server_pid/status")
echo "RSS with about 10,000 more live sessions: $((rss_after / 1024)) MB (before them: $((rss_before / 1024)) MB)"
printf '==\t10,000 idle sessions (MB of RSS they add)\t%s\t-\tMB\tours <= 4\n' \
    "$(awk -v a="$rss_after" -v b="$rss_before" 'BEGIN {printf "%.1f", (a - b) / 1024}')"
