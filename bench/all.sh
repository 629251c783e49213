#!/usr/bin/env bash
# Runs every benchmark that has a goal and ends with one table: figure, ours, baseline, ratio,
# goal, met or not. Each benchmark takes turns with its baseline and reports medians
# (bench/turns.h). Run it on a quiet machine: anything else running moves the figures.
#   bench/all.sh [OUTPUT_FOLDER]   (default: bench-results/<date-time>/, one log per benchmark)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$(realpath -m "${1:-$root/bench-results/$(date -u +%Y%m%d-%H%M%S)}")
mkdir -p "$out"

status=0
for bench in memory_at_rest http_echo module sales compare; do
    echo "--- $bench" >&2
    if ! "bench/$bench.sh" 2>&1 | tee "$out/$bench.log"; then
        echo "bench/$bench.sh failed; its log is $out/$bench.log" >&2
        status=1
    fi
done

grep -h $'^==\t' "$out"/*.log >"$out/figures.tsv" || true
{
    echo
    echo "Benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
    awk -F'\t' '
        function met(subject, op, limit) {
            if (op == ">=") return subject >= limit
            if (op == "<=") return subject <= limit
            if (op == ">") return subject > limit
            if (op == "<") return subject < limit
            return 0
        }
        BEGIN {
            printf "%-72s %12s %12s %7s %-14s %s\n", "figure", "ours", "baseline", "ratio", "goal", "met"
        }
        {
            ratio = ($4 == "-" || $4 == 0) ? "-" : sprintf("%.2f", $3 / $4)
            verdict = "-"
            if ($6 != "-") {
                split($6, g, " ")
                subject = g[1] == "ratio" ? ratio : $3
                verdict = subject == "-" ? "?" : (met(subject + 0, g[2], g[3] + 0) ? "yes" : "NO")
            }
            printf "%-72s %12s %12s %7s %-14s %s\n", $2 " [" $5 "]", $3, $4, ratio, $6, verdict
        }' "$out/figures.tsv"
} | tee "$out/table.txt"
echo "logs and table in $out" >&2
exit $status
