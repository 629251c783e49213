#!/usr/bin/env bash
# Runs bench/feeds_bench.cpp (see bench/on_db.sh).
exec "$(dirname "$0")/on_db.sh" feeds "$@"
