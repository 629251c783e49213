#!/usr/bin/env bash
# Slow and silent connections beside a normal load of 64 connections, and the connection limit.
. "$(dirname "$0")/lib.sh"
: "${REL_HOSTILE_CLIENTS:?REL_HOSTILE_CLIENTS names the hostile_clients executable}"

slow=$(rel_pick 100 1000 1000)
silent=$(rel_pick 50 500 500)
load=$(rel_pick 16 64 64)
seconds=$(rel_pick 4 15 25)
timeout=$(rel_pick 5 20 30)
# Both ends hold every connection: the test's and the server's descriptors.
need=$((2 * (slow + silent + load) + 200))
[ "$(ulimit -n)" -ge $need ] || ulimit -n $need 2>/dev/null ||
    rel_fail "$need open files are needed and the limit is $(ulimit -n) (raise it with ulimit -n)"

rel_database "reliability_hostile_$$"
port_claim port
rel_server_files "$rel_work/server" "$port" "HeaderTimeoutSeconds=$timeout" \
    "MaxConnections=$((slow + silent + load + 100))"
rel_server_start "$rel_work/server"
rel_cleanups+=('kill -9 $rel_server_pid 2>/dev/null')
"$REL_HOSTILE_CLIENTS" attack --port "$port" --slow "$slow" --silent "$silent" --load "$load" \
    --seconds "$seconds" --header-timeout-seconds "$timeout" || rel_fail "the attack"
rel_server_stop

max=20
port_claim port
rel_server_files "$rel_work/limited" "$port" "MaxConnections=$max"
rel_server_start "$rel_work/limited"
"$REL_HOSTILE_CLIENTS" limit --port "$port" --connections $((max + 10)) --max-connections $max ||
    rel_fail "the connection limit"
rel_server_stop
