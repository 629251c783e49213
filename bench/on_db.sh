#!/usr/bin/env bash
# Runs the benchmark bench_<name> on a throwaway MariaDB with the schema loaded:
#   bench/on_db.sh <name> [arguments passed on]
# QUORVI_BENCH_WRAP prefixes the run (perf record ...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
name=$1
shift
scripts/deps.sh test
. scripts/db.sh
. scripts/ports.sh
build=${QUORVI_BENCH_BUILD:-$root/build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVI_TESTS=OFF -DQUORVI_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "bench_$name" >/dev/null
dbdir=$(mktemp -d /tmp/quorvi-benchdb.XXXXXX)
port_claim port
trap 'db_stop "$dbdir"; rm -rf "$dbdir"' EXIT
db_start "$dbdir" "$port"
db_sql "$dbdir" <<SQL
CREATE USER 'bench'@'127.0.0.1' IDENTIFIED BY 'bench';
GRANT ALL PRIVILEGES ON *.* TO 'bench'@'127.0.0.1';
CREATE DATABASE quorvi_bench CHARACTER SET utf8mb4;
SQL
db_load_schema "$dbdir" quorvi_bench
QUORVI_TEST_DB_PORT=$port QUORVI_TEST_DB_USER=bench QUORVI_TEST_DB_PASSWORD=bench \
    QUORVI_TEST_DB_NAME=quorvi_bench ${QUORVI_BENCH_WRAP:-} "$build/bench/bench_$name" "$@" 2>/dev/null
