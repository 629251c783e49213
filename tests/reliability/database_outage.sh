#!/usr/bin/env bash
# The database, first absent when the server starts, then killed with SIGKILL and started again
# several times while 16 terminals record sales. The server is never restarted: calls that need
# the database fail with a clear error within the pool's wait time, and work again once it is
# back: a call that begins once the database answers again (and ends before the next outage)
# gets no error answer; every acknowledged sale is stored once, whole, with its effects.
. "$(dirname "$0")/lib.sh"

pool_wait=5
terminals=16
sales=$(rel_pick 30 120 600)
outages=$(rel_pick 3 6 30)
rel_private_db
"$REL_TERMINAL_LOAD" prepare --tag outage
port_claim port
dir=$rel_work/server
rel_server_files "$dir" "$port" "DbPoolWaitSeconds=$pool_wait"
db_stop "$rel_db_dir"

# Absent at start: the server listens and echoes; a call that needs the database says why.
rel_server_start "$dir"
server=$rel_server_pid
rel_cleanups+=("kill -9 $server 2>/dev/null")
echo_answer=$(rel_call "$port" /datasnap/rest/TSM/EchoString/hello)
[[ "$echo_answer" == 'HTTP 200 {"result":["hello"]}' ]] || rel_fail "EchoString without a database: $echo_answer"
start=$(date +%s%N)
absent_answer=$(rel_call "$port" /datasnap/rest/TSM/UltimoGrupo)
absent_ms=$((($(date +%s%N) - start) / 1000000))
echo "without a database: $absent_answer" >&2
[[ "$absent_answer" == "HTTP 500 "*'"error"'* ]] || rel_fail "a read without a database: $absent_answer"
[ $absent_ms -le $((2 * pool_wait * 1000)) ] || rel_fail "the error took $absent_ms ms"
db_start "$rel_db_dir" "$rel_db_port"
start=$(date +%s%N)
for i in $(seq 1 100); do
    back_answer=$(rel_call "$port" /datasnap/rest/TSM/UltimoGrupo)
    [[ "$back_answer" != "HTTP 200 "* ]] || break
    sleep 0.1
done
back_ms=$((($(date +%s%N) - start) / 1000000))
[[ "$back_answer" == "HTTP 200 "* ]] || rel_fail "no answer once the database came: $back_answer"
rel_figures "database absent at start: EchoString answered, a read failed in $absent_ms ms" \
    "with a clear error, and answered $back_ms ms after the database came (calls: $i)"

# Killed under load.
# Each outage comes once a further share of the sales is stored, and the terminals go on until
# the last outage is behind them, so that every one of them falls within the load however fast
# this machine runs it.
"$REL_TERMINAL_LOAD" run --port "$port" --terminals $terminals --sales "$sales" --tag outage \
    --deadline-seconds 1200 --call-timeout-seconds 60 --acknowledged "$rel_work/sent" \
    --until-file "$rel_work/enough" --errors "$rel_work/errors" \
    >"$rel_work/run.out" 2>"$rel_work/run.err" &
load=$!
share=$((terminals * sales / (outages + 1)))
done_outages=0
while [ $done_outages -lt "$outages" ] &&
    wait_stored outage $(((done_outages + 1) * share)) $load; do
    echo "killed $(date +%s%N)" >>"$rel_work/outages"
    kill -9 "$(cat "$rel_db_dir/server.pid")"
    while kill -0 "$(cat "$rel_db_dir/server.pid")" 2>/dev/null; do sleep 0.05; done
    sleep "$((1 + RANDOM % 3))"
    db_start "$rel_db_dir" "$rel_db_port" || rel_fail "MariaDB did not start again"
    # It answers its administrator from here.
    echo "back $(date +%s%N)" >>"$rel_work/outages"
    done_outages=$((done_outages + 1))
done
# A last share stored once the database is back for good, then the load ends.
wait_stored outage $(((outages + 1) * share)) $load || true
touch "$rel_work/enough"
status=0
wait $load || status=$?
cat "$rel_work/run.err" >&2
cat "$rel_work/run.out"
kill -0 "$server" 2>/dev/null || rel_fail "the server ended during the outages"
[ "$rel_server_pid" = "$server" ] || rel_fail "the server was restarted"
rel_server_stop
"$REL_TERMINAL_LOAD" check --tag outage --acknowledged "$rel_work/sent" | tee "$rel_work/check.out"
check_status=${PIPESTATUS[0]}

figure() { grep -o "$1 [0-9]*" "$2" | head -1 | grep -o '[0-9]*$'; }
# The error answers of calls that began after the database answered again and ended before it
# was killed the next time, each printed.
touch "$rel_work/errors" "$rel_work/outages"
awk 'FNR == NR { at[++n] = $2; kind[n] = $1; next }
     {
         for (i = 1; i <= n; i++) {
             if (kind[i] != "back" || $1 < at[i]) continue
             if (i < n && $2 >= at[i + 1]) continue
             print "error answer after the database came back: " $0 > "/dev/stderr"
             late++
             break
         }
     }
     END { print late + 0 }' "$rel_work/outages" "$rel_work/errors" >"$rel_work/late"
late=$(cat "$rel_work/late")
slowest=$(grep -o 'slowest [0-9]* ms' "$rel_work/run.out" | grep -o '[0-9]*')
rel_figures "database killed: outages $done_outages, sales sent $(figure 'sales sent' "$rel_work/run.out")," \
    "acknowledged $(figure acknowledged "$rel_work/run.out"), resends $(figure resends "$rel_work/run.out")," \
    "error answers $(figure 'error answers' "$rel_work/run.out") (slowest $slowest ms," \
    "pool wait ${pool_wait}000 ms), of them to calls begun after the database answered again" \
    "$late, server restarts 0, mismatches $(figure mismatches "$rel_work/check.out")"
[ "$status" -eq 0 ] || rel_fail "the terminals did not get every sale acknowledged"
[ "$check_status" -eq 0 ] || rel_fail "the ledger does not match what was acknowledged"
[ "$done_outages" -ge "$outages" ] || rel_fail "the load ended after $done_outages of $outages outages"
[ "${slowest:-0}" -le $((2 * pool_wait * 1000)) ] || rel_fail "an error answer took $slowest ms"
[ "$late" -eq 0 ] || rel_fail "$late error answers to calls begun after the database answered again"
