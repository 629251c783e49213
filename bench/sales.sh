#!/usr/bin/env bash
# Runs bench/sales_bench.cpp (see bench/on_db.sh).
# QUORVI_BENCH_SALES sets the sales per terminal (150 by default).
exec "$(dirname "$0")/on_db.sh" sales "$@"
