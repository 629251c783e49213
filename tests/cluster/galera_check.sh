# The Galera check of scripts/cluster.sh --galera --check, sourced by it with the test build
# configured ($build, $quick, $kills, $servers and the cluster functions set).
#
# Three nodes behind HAProxy's database front, one writing; three servers behind the public
# HAProxy; 16 terminals recording sales (terminal_load) and two sessions numbering employees
# and payments while the writing node is killed with SIGKILL once a further share of the sales
# is stored, and rejoined by state transfer (incremental from the cache, every third time the
# whole data folder from a backup node). Then, on every node: the ledger of the acknowledged
# sales, the same rows everywhere, no computed key numbered twice, no named lock left and the
# comparison reports' work tables answering their own rows; and each switch's figures.

kills=${kills:-$([ "$quick" = 1 ] && echo 2 || echo 5)}
if [ "${QUORVI_CLUSTER_NO_BUILD:-}" != 1 ]; then
    cmake --build "$build" -j "$(nproc)" --target srvquorvi terminal_load quorvi-call reports_test \
        >"$build/cluster-build.log" 2>&1 || { tail -n 60 "$build/cluster-build.log" >&2; exit 1; }
fi
galera_available || exit 1

cleanup_dir=$(mktemp -d /tmp/quorvi-galera.XXXXXX)
cluster=$cleanup_dir
galera_dir=$cluster/galera
galera_nodes=3
for k in 1 2 3; do
    for what in sql gcomm ist sst check; do port_claim "galera_${what}_ports[$((k - 1))]"; done
done
port_claim galera_front_port
port_claim galera_front_cli_port
port_claim galera_front_peer_port
port_claim public_port
for k in $(seq 1 "$servers"); do port_claim "server_ports[$((k - 1))]"; done
for k in $(seq 1 "$servers"); do port_claim "admin_ports[$((k - 1))]"; done
port_claim stats_port
port_claim peer_port
port_claim cli_port
db_name=quorvi_test
db_user=quorvi_test
db_password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
start_galera_tier
# Accounts, databases and tables made on one node reach the others by replication.
first_dir=$(galera_node_dir "$galera_first")
db_test_setup "$first_dir" "$galera_front_port" "$db_password" "$build"
start_cluster

failures=()
# node_sql K ARGS...: the servers' account on node K directly, not through the front.
node_sql() {
    local k=$1
    shift
    MYSQL_PWD=$db_password mariadb --no-defaults -h 127.0.0.1 -P "${galera_sql_ports[$((k - 1))]}" \
        -u "$db_user" -N "$db_name" "$@"
}
now_ms() { date +%s%3N; }

# The payables that the numbering sessions pay in instalments.
node_sql "$galera_first" -e "
    INSERT INTO cliente (CODICLI, NOME, TIPOFOR) VALUES (9, 'DISTRIBUIDORA', 'PRODUTOS');
    INSERT INTO pagar (CONTROLE, CODIFORN, NUMDOC, SEQDOC, VRPREV, SALDO, VRPAGO, VLRRECEBIDO,
                       TIPOBAIXA, DTVENC, DATALANC, HISTORICO)
    VALUES (1, 9, 55, 1, 1000000, 1000000, 0, 0, '', '2026-03-05', '2026-02-01', 'A'),
           (2, 9, 55, 2, 1000000, 1000000, 0, 0, '', '2026-04-05', '2026-02-01', 'B')"
# numbering_session K: until the load ends, records employees with codes the server computes
# (the highest + 1 under a named lock) and payments whose operation number and sequence are
# computed the same way, resending each until it is acknowledged, as a back office does. A
# resend of a call whose answer was lost stores a second row: a new code, never a shared one.
numbering_session() {
    local k=$1 i=0 csv
    csv=$cluster/numbering$k
    printf '%s\n' "NUMDOC:Int32,SEQDOC:Int32,CONTROLE:Int32,DTPAGTO:DateTime,HORA:AnsiString(8),CODENTR:Int32,CODIFORN:Int32,DTVENC:DateTime,VLRPREV:Double,VLRPAGTO:Double,ORIGEM:AnsiString(5),TPPAGTO:AnsiString(5),NMTPPAG:AnsiString(30),CODFORM:AnsiString(10),NMEFORM:AnsiString(30),OBSERVA:AnsiString(60),CODCONTA:Int32,NMECONTA:AnsiString(40),CAIXASEQ:Int32,CODEMP:Int32,PCONTA:AnsiString(20)" \
        "55,$k,$k,2026-03-10 00:00:00,10:00:00,0,9,2026-03-05 00:00:00,1000000,1,B,P,\"\",DI,DINHEIRO,\"\",1,CAIXA,1,1,\"\"" \
        >"$csv.payment.csv"
    while [ ! -e "$cluster/load-enough" ]; do
        i=$((i + 1))
        printf '%s\n' "CODIGO:Int32,CPF:AnsiString(17),NOME:AnsiString(60),FUNCAO:AnsiString(30),DTADMICAO:DateTime,SALARIO:Double,COMSS:Double,ComisVlr:Double,AGENCIA:AnsiString(10),CONTACO:AnsiString(20),BANCO:AnsiString(5),FLAGAT:AnsiString(5),QTDDEP:Int32,QTDFLT:Int32,CALCULO:AnsiString(5),FALTA:AnsiString(5),MOTORISTA:AnsiString(5),SALCONT:Double,TPOCOB:AnsiString(5),FRMPAG:AnsiString(5),APELIDO:AnsiString(30),ENDERECO:AnsiString(60),BAIRRO:AnsiString(30),CIDADE:AnsiString(30),CEP:AnsiString(11),FONE01:AnsiString(15),FONE02:AnsiString(15),TIPOFUNC:Int32" \
            ",\"\",G$k-$i,\"\",2026-01-02 00:00:00,1000,0,0,\"\",\"\",\"\",S,0,0,\"\",\"\",N,1000,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",1" \
            >"$csv.employee.csv"
        numbered_call "$csv" GetInsDelFuncionarios I "@$csv.employee.csv"
        numbered_call "$csv" PagarDetal "" "@$csv.payment.csv"
        echo "$i" >"$csv.count"
    done
}

# report_session: until the load ends, runs the comparison reports, which empty, fill and read
# their work tables (tables without a key) under a named lock on the writer, so that a switch
# falls while they run; each node must end with the same rows in them.
report_session() {
    local n=0 log=$cluster/reports
    while [ ! -e "$cluster/load-enough" ]; do
        for call in "RelDemoCmpVdaFor 2020-01-01 2030-12-31 0" \
            "RelDemoCmpVdaGrp 2020-01-01 2030-12-31 0 0 0 false"; do
            # shellcheck disable=SC2086
            if "$build/quorvi-call" --no-session --port "$public_port" --format raw --timeout 60 \
                $call >"$log.last" 2>&1; then
                n=$((n + 1))
            else
                echo "$(now_ms) $(head -c 300 "$log.last")" >>"$log.errors"
                sleep 0.2
            fi
        done
        echo "$n" >"$log.count"
    done
}

# numbered_call LOG METHOD ARGS...: the call through the public HAProxy, sent until it is
# acknowledged or the load ends; the other answers are kept in LOG.errors.
numbered_call() {
    local log=$1 answer
    shift
    while [ ! -e "$cluster/load-enough" ]; do
        answer=$("$build/quorvi-call" --no-session --port "$public_port" --format raw --timeout 60 \
            "$@" 2>&1) || true
        case $answer in *"Registro Atualizado"*) return 0 ;; esac
        echo "$(now_ms) $1: $answer" >>"$log.errors"
        sleep 0.2
    done
}

echo "== the writing node killed $kills times under the 16-terminal load" >&2
tl=$build/tests/reliability/terminal_load
tag=GA$RANDOM
# Enough sales that each kill falls after several seconds of steady load, for its figures.
sales=$([ "$quick" = 1 ] && echo 60 || echo 250)
total=$((16 * sales))
share=$((total / (kills + 1)))
"$tl" prepare --tag "$tag" >"$cluster/load-prepare.log" 2>&1 ||
    { tail -n 20 "$cluster/load-prepare.log"; exit 1; }
"$tl" run --host 127.0.0.1 --port "$public_port" --terminals 16 --sales "$sales" --tag "$tag" \
    --deadline-seconds 1200 --call-timeout-seconds 60 --acknowledged "$cluster/acknowledged.txt" \
    --timeline "$cluster/timeline.txt" --until-file "$cluster/load-enough" \
    >"$cluster/load-run.log" 2>"$cluster/load-run.err" &
load_pid=$!
numbering_pids=()
for k in 1 2; do
    numbering_session "$k" &
    numbering_pids+=($!)
done
report_session &
numbering_pids+=($!)
: >"$cluster/switches.txt"
done_kills=0
while [ "$done_kills" -lt "$kills" ] && wait_stored "$tag" $(((done_kills + 1) * share)) "$load_pid"; do
    writer=$(galera_writer_now)
    galera_kill "$writer"
    at=$(now_ms)
    done_kills=$((done_kills + 1))
    galera_front_wait "$writer" DOWN
    # The servers reconnect through the front, which stores the node that took over.
    for i in $(seq 1 600); do
        next=$(galera_writer)
        [ -z "$next" ] || [ "$next" = "$writer" ] || break
        sleep 0.1
    done
    switched=$(now_ms)
    # As a machine that reboots, the node comes back once the others have given it up (their
    # evs.suspect_timeout); until then the cluster holds every commit.
    for i in $(seq 1 600); do
        [ "$(galera_sql "$next" -N -e "SHOW GLOBAL STATUS LIKE 'wsrep_cluster_size'" 2>/dev/null |
            cut -f2)" = $((galera_nodes - 1)) ] && break
        sleep 0.1
    done
    # The node rejoins from the backup that does not write: a donor stops being synced
    # while it gives its state, and the front would take the writer's role from it.
    donor=
    for k in $(seq 1 "$galera_nodes"); do
        [ "$k" = "$writer" ] || [ "$k" = "$next" ] || donor=$k
    done
    transfer=incremental
    if [ $((done_kills % 3)) = 0 ]; then
        transfer=full
        rm -rf "$(galera_node_dir "$writer")/data"
    fi
    galera_start "$writer" --donor "node$donor" || failures+=("node $writer did not rejoin")
    galera_front_wait "$writer" UP || failures+=("the front did not see node $writer again")
    rejoined=$(now_ms)
    grep -q "IST received" "$(galera_node_dir "$writer")/mariadbd.err" || [ "$transfer" = full ] ||
        transfer="full (no incremental)"
    echo "$done_kills $writer $next $at $switched $rejoined $transfer $(stored_sales "$tag")" \
        >>"$cluster/switches.txt"
    echo "  switch $done_kills: node $writer killed at $(stored_sales "$tag") stored sales," \
        "node $next writing after $((switched - at)) ms, node $writer rejoined by $transfer state" \
        "transfer from node $donor in $((rejoined - switched)) ms" >&2
done
wait_stored "$tag" "$total" "$load_pid" || true
# Five seconds of load after the last rejoin, for the last switch's figures.
sleep 5
touch "$cluster/load-enough"
load_status=0
wait "$load_pid" || load_status=$?
for pid in "${numbering_pids[@]}"; do wait "$pid" || true; done
sed 's/^/  run: /' "$cluster/load-run.log"
sed 's/^/  run: /' "$cluster/load-run.err" | head -n 20
[ "$load_status" = 0 ] || failures+=("terminal_load run")
[ "$done_kills" -ge "$kills" ] || failures+=("the load ended after $done_kills of $kills kills")

echo "== every node after the switches" >&2
for k in $(seq 1 "$galera_nodes"); do
    galera_wait_synced "$k" || failures+=("node $k not synced")
done
# Replication applies in the background: each node must have applied what the writer did
# before its tables are compared.
writer=$(galera_writer_now)
for k in $(seq 1 "$galera_nodes"); do
    node_sql "$k" -e "SET SESSION wsrep_sync_wait = 1; SELECT 1" >/dev/null
done
for k in $(seq 1 "$galera_nodes"); do
    if QUORVI_TEST_DB_PORT=${galera_sql_ports[$((k - 1))]} "$tl" check --tag "$tag" \
        --acknowledged "$cluster/acknowledged.txt" >"$cluster/load-check.$k.log" 2>&1; then
        sed "s/^/  node $k: /" "$cluster/load-check.$k.log"
    else
        tail -n 20 "$cluster/load-check.$k.log" | sed "s/^/  node $k: /"
        failures+=("ledger check on node $k")
    fi
done
bin=$(find "$build/tests" -name reports_test -type f -perm -u+x | head -n 1)
if QUORVI_TEST_TARGET_PORT=$public_port "$bin" \
    --gtest_filter='Comparison.RunsAtTheSameTimeEachAnswerTheirOwnRows' >"$cluster/reports.log" 2>&1 &&
    grep -q '^\[  PASSED  \] [1-9]' "$cluster/reports.log"; then
    echo "  the comparison reports' work tables, filled at once through the cluster: ok" >&2
else
    tail -n 30 "$cluster/reports.log"
    failures+=("the comparison reports' work tables")
fi

tables="venda vendasprod vendasparc produto estoque controlados receber prazo funcionarios pagar pagardetal movtofor movtogrp"
sums=$(for k in $(seq 1 "$galera_nodes"); do
    node_sql "$k" -e "SET SESSION wsrep_sync_wait = 1; CHECKSUM TABLE $(echo $tables | sed "s/\([a-z]*\)/$db_name.\1/g; s/ /, /g")" |
        awk '{ printf "%s ", $2 } END { print "" }'
done | sort -u | wc -l)
if [ "$sums" = 1 ]; then
    echo "  the same rows on every node ($tables)" >&2
else
    failures+=("the nodes' tables differ")
fi
numbered=$(node_sql "$writer" -e "
    SELECT CONCAT((SELECT COUNT(*) FROM funcionarios), ' ', (SELECT COUNT(DISTINCT CODIGO) FROM funcionarios), ' ',
                  (SELECT COUNT(*) FROM pagardetal), ' ', (SELECT COUNT(DISTINCT CODPAGAR) FROM pagardetal), ' ',
                  (SELECT COUNT(DISTINCT CONTROLE, SEQPAG) FROM pagardetal))")
read -r employees employee_codes payments payment_numbers payment_sequences <<<"$numbered"
reports=$(cat "$cluster/reports.count" 2>/dev/null || echo 0)
echo "  comparison reports answered during the switches: $reports" >&2
[ "$reports" -gt 0 ] || failures+=("no comparison report answered")
echo "  numbering: $employees employees under $employee_codes codes, $payments payments under" \
    "$payment_numbers operation numbers and $payment_sequences sequences" >&2
[ "$employees" -gt 0 ] && [ "$payments" -gt 0 ] || failures+=("nothing numbered")
[ "$employees" = "$employee_codes" ] || failures+=("an employee code numbered twice")
[ "$payments" = "$payment_numbers" ] && [ "$payments" = "$payment_sequences" ] ||
    failures+=("a payment number given twice")
locks=$(for k in $(seq 1 "$galera_nodes"); do
    galera_sql "$k" -e "INSTALL SONAME 'metadata_lock_info'" 2>/dev/null || true
    galera_sql "$k" -N -e "SELECT COUNT(*) FROM information_schema.METADATA_LOCK_INFO
                           WHERE LOCK_TYPE = 'User lock'" || echo unknown
done | awk '{ n += $1 } /unknown/ { n = "unknown" } END { print n }')
echo "  named locks held on the nodes once the load ended: $locks" >&2
[ "$locks" = 0 ] || failures+=("named locks left held")
echo "== each switch of writer" >&2
# Per switch: from the kill to the first call acknowledged that started after it; the calls
# that failed (and were resent) until the next switch; calls acknowledged per second in the 5
# seconds before the kill and the 5 seconds after the first success.
awk -v switches="$cluster/switches.txt" '
    BEGIN {
        while ((getline line < switches) > 0) {
            split(line, f, " ")
            n++
            kill_at[n] = f[4]; killed[n] = f[2]; next_writer[n] = f[3]
            rejoin[n] = f[6] - f[5]; transfer[n] = f[7]; stored[n] = f[8]
            back[n] = 0
        }
        kill_at[n + 1] = 9e15
    }
    {
        start = $1; end = $2; ok = $3
        for (i = 1; i <= n; i++) {
            if (end >= kill_at[i] && end < kill_at[i + 1] && !ok) failed[i]++
            if (ok && start >= kill_at[i] && end < kill_at[i + 1] && (back[i] == 0 || end < back[i]))
                back[i] = end
        }
        oks[NR] = ok ? end : 0
    }
    END {
        for (i = 1; i <= n; i++) {
            before = 0; after = 0
            for (r in oks) {
                e = oks[r]
                if (e == 0) continue
                if (e >= kill_at[i] - 5000 && e < kill_at[i]) before++
                if (back[i] > 0 && e >= back[i] && e < back[i] + 5000 && e < kill_at[i + 1]) after++
            }
            printf "  switch %d: node %s killed, node %s writing; calls succeeded again after %d ms; " \
                "%d calls failed and were resent; %.0f calls/s before, %.0f after; " \
                "node %s rejoined by %s state transfer in %d ms\n", i, killed[i], next_writer[i],
                back[i] - kill_at[i], failed[i] + 0, before / 5, after / 5, killed[i],
                transfer[i], rejoin[i]
        }
    }' "$cluster/timeline.txt" | tee "$cluster/switch-figures.txt"
[ "$(wc -l <"$cluster/switch-figures.txt")" -ge "$kills" ] || failures+=("switch figures")

if [ ${#failures[@]} -gt 0 ]; then
    echo "galera check FAILED: ${failures[*]} (logs kept in $cluster)" >&2
    cleanup_dir=
    exit 1
fi
echo "galera check passed: $done_kills writer kills" >&2
