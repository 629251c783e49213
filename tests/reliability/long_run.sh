#!/usr/bin/env bash
# The long run: mixed calls (reads, batch writes, sales) from 32 connections. No call may fail;
# the server's memory may grow by less than 5% after the warm-up, its open descriptors and
# database connections not at all; the sales it stored must add up.
. "$(dirname "$0")/lib.sh"

calls=$(rel_pick 20000 200000 1000000)
warmup=$(rel_pick 14000 20000 100000)
# Memory is best judged on a release build (scripts/reliability.sh gives one); under
# AddressSanitizer the allocator's own bookkeeping grows until every allocation site was seen,
# which the longer warm-up of the short run covers.
server=${REL_RELEASE_SERVER:-$REL_SERVER}
rel_database "reliability_long_$$"
port_claim port
rel_server_files "$rel_work/server" "$port"
"$REL_TERMINAL_LOAD" prepare --tag long
# Under AddressSanitizer, freed memory is held in a quarantine that fills for a while; a small
# one is full within the warm-up, so growth after it is the server's own.
REL_SERVER=$server ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16 \
    rel_server_start "$rel_work/server"
echo "server: $server" >&2
rel_cleanups+=('kill -9 $rel_server_pid 2>/dev/null')
status=0
"$REL_TERMINAL_LOAD" mixed --port "$port" --connections 32 --calls "$calls" --tag long \
    --warmup-calls "$warmup" --server-pid "$rel_server_pid" --acknowledged "$rel_work/sent" || status=$?
rel_server_stop
"$REL_TERMINAL_LOAD" check --tag long --acknowledged "$rel_work/sent" || rel_fail "the sales of the long run"
[ $status -eq 0 ] || rel_fail "the long run"
