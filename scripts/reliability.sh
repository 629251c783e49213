#!/usr/bin/env bash
# Breaks things on purpose and checks that nothing a terminal was told is stored gets lost or
# stored twice: the server killed, the database absent and killed, hostile input and clients,
# a long run, and fuzzing. Builds like scripts/test.sh (sanitizers on), starts a throwaway
# MariaDB, runs every scenario, prints each one's figures and a summary; non-zero on any failure.
# The long run uses a release build of the server, where memory figures mean what they say.
#   QUORVI_RELIABILITY_LEVEL=default|long|short  size of the runs (default: minutes; long: hours)
#   QUORVI_RELIABILITY_ONLY=<regex>             only the scenarios whose names match
#   QUORVI_FUZZ_SECONDS=N                       fuzzing time per target (by level otherwise)
#   QUORVI_FUZZ_EXECUTIONS=N                    inputs per target (long: ten million)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh test
. scripts/db.sh
. scripts/ports.sh

level=${QUORVI_RELIABILITY_LEVEL:-default}
case "$level" in short | default | long) ;; *)
    echo "QUORVI_RELIABILITY_LEVEL must be short, default or long" >&2
    exit 2
    ;;
esac
only=${QUORVI_RELIABILITY_ONLY:-}

build=${QUORVI_TEST_BUILD:-$root/build-test}
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVI_SANITIZE=ON -DQUORVI_TESTS=ON \
    -DQUORVI_BENCH=ON -DCMAKE_CXX_FLAGS="-Werror" >/dev/null
cmake --build "$build" -j "$(nproc)" --target srvquorvi terminal_load hostile_clients \
    reliability_bad_input_test
# The long run judges memory on a release server, built as scripts/run.sh builds it.
release=${QUORVI_RELEASE_BUILD:-$root/build-release}
cmake -S . -B "$release" -DCMAKE_BUILD_TYPE=Release -DQUORVI_TESTS=OFF >/dev/null
cmake --build "$release" -j "$(nproc)" --target srvquorvi

dbdir=$(mktemp -d /tmp/quorvi-reliabilitydb.XXXXXX)
port_claim port
cleanup() {
    db_stop "$dbdir"
    rm -rf "$dbdir"
}
trap cleanup EXIT
db_start "$dbdir" "$port"
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
# Each scenario makes its own database.
db_test_setup "$dbdir" "$port" "$password" "$build" --no-database
export REL_LEVEL=$level REL_SERVER=$build/srvquorvi REL_RELEASE_SERVER=$release/srvquorvi
export REL_TERMINAL_LOAD=$build/tests/reliability/terminal_load
export REL_HOSTILE_CLIENTS=$build/tests/reliability/hostile_clients
export REL_BAD_INPUT=$build/tests/reliability/reliability_bad_input_test

summary=()
status=0
for scenario in server_kill database_outage bad_input hostile_clients long_run; do
    [ -z "$only" ] || [[ "$scenario" =~ $only ]] || continue
    script=tests/reliability/$scenario.sh
    [ -x "$script" ] || continue
    echo "--- $scenario ($level)" >&2
    log=$(mktemp)
    if "$script" 2>&1 | tee "$log"; then
        result=passed
    else
        result=FAILED
        status=1
    fi
    while IFS= read -r line; do summary+=("$scenario $result: ${line#== }"); done < <(grep '^== ' "$log")
    grep -q '^== ' "$log" || summary+=("$scenario $result")
    rm -f "$log"
done

if [ -z "$only" ] || [[ fuzz =~ $only ]]; then
    # The long level runs each target to ten million inputs, within an hour.
    executions=-1
    case "$level" in short) seconds=10 ;; default) seconds=60 ;; long) seconds=3600 executions=10000000 ;; esac
    echo "--- fuzz ($level)" >&2
    if QUORVI_FUZZ_SECONDS=${QUORVI_FUZZ_SECONDS:-$seconds} \
        QUORVI_FUZZ_EXECUTIONS=${QUORVI_FUZZ_EXECUTIONS:-$executions} scripts/fuzz.sh | tee "$dbdir/fuzz.log"; then
        result=passed
    else
        result=FAILED
        status=1
    fi
    while IFS= read -r line; do summary+=("fuzz $result: ${line#== }"); done < <(grep '^== ' "$dbdir/fuzz.log")
fi

echo
echo "reliability ($level):"
for line in "${summary[@]}"; do echo "  $line"; done
exit $status
