#!/usr/bin/env bash
# The server killed with SIGKILL at random moments while 16 terminals record sales, and
# started again each time. Every acknowledged sale must be stored once, whole, with its effects.
# Each kill comes once a further share of the sales is stored, and the terminals go on until the
# last kill is behind them, so that every kill falls within the load however fast this machine
# records sales.
. "$(dirname "$0")/lib.sh"

terminals=16
sales=$(rel_pick 60 150 1000)
kills=$(rel_pick 20 30 200)
rel_database "reliability_kill_$$"
port_claim port
dir=$rel_work/server
rel_server_files "$dir" "$port"
"$REL_TERMINAL_LOAD" prepare --tag kill
rel_server_start "$dir"
rel_cleanups+=('kill -9 $rel_server_pid 2>/dev/null')

"$REL_TERMINAL_LOAD" run --port "$port" --terminals $terminals --sales "$sales" --tag kill \
    --deadline-seconds 1200 --call-timeout-seconds 30 --acknowledged "$rel_work/sent" \
    --until-file "$rel_work/enough" >"$rel_work/run.out" 2>"$rel_work/run.err" &
load=$!
share=$((terminals * sales / (kills + 1)))
done_kills=0
while [ $done_kills -lt "$kills" ] && wait_stored kill $(((done_kills + 1) * share)) $load; do
    # Then a random moment up to 0.3 s later: mid-call, between calls, mid-commit.
    sleep "$(printf '0.%03d' $((RANDOM % 300)))"
    kill -9 "$rel_server_pid"
    wait "$rel_server_pid" 2>/dev/null || true
    done_kills=$((done_kills + 1))
    rel_server_start "$dir"
done
# A last share stored by the server as it came up after the last kill, then the load ends.
wait_stored kill $(((kills + 1) * share)) $load || true
touch "$rel_work/enough"
status=0
wait $load || status=$?
cat "$rel_work/run.err" >&2
cat "$rel_work/run.out"
rel_server_stop
"$REL_TERMINAL_LOAD" check --tag kill --acknowledged "$rel_work/sent" | tee "$rel_work/check.out"
check_status=${PIPESTATUS[0]}

sent=$(grep -o 'sales sent [0-9]*' "$rel_work/run.out" | grep -o '[0-9]*$')
resends=$(grep -o 'resends [0-9]*' "$rel_work/run.out" | grep -o '[0-9]*$')
mismatches=$(grep -o 'mismatches [0-9]*' "$rel_work/check.out" | grep -o '[0-9]*$')
rel_figures "server killed: sales sent $sent, kills $done_kills, resends $resends, mismatches ${mismatches:-?}"
[ "$status" -eq 0 ] || rel_fail "the terminals did not get every sale acknowledged"
[ "$check_status" -eq 0 ] || rel_fail "the ledger does not match what was acknowledged"
[ "$done_kills" -ge "$kills" ] || rel_fail "the load ended after $done_kills of $kills kills"

# The check must see a ledger that does not add up: one receivable gone, one balance moved.
rel_sql "$QUORVI_TEST_DB_NAME" -e "DELETE FROM receber WHERE CHAVE LIKE 'LOAD-kill-%' LIMIT 1;
    UPDATE estoque SET QNTPRD = QNTPRD - 1 WHERE ID_PRODUTO IN (SELECT CODI FROM produto
    WHERE DESCRICAO = 'CARGA kill') LIMIT 1"
if "$REL_TERMINAL_LOAD" check --tag kill --acknowledged "$rel_work/sent" >"$rel_work/check2.out"; then
    rel_fail "the check passed a ledger with a receivable deleted and a balance moved"
fi
grep -q 'mismatches 2$' "$rel_work/check2.out" || { cat "$rel_work/check2.out"; rel_fail "the check did not count both faults"; }
