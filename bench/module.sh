#!/usr/bin/env bash
# Runs bench/module_bench.cpp (see bench/on_db.sh). Arguments pass on (the parts to run).
exec "$(dirname "$0")/on_db.sh" module "$@"
