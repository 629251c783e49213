#!/usr/bin/env bash
# Runs every fuzz target for a while on all cores, beyond what the test run gives them. The
# corpus each target grows is kept outside the checkout and starts from the committed seeds;
# any finding (crash, leak, timeout, out-of-memory) fails the run and is kept beside it.
#   QUORVI_FUZZ_SECONDS=N     time per target (default 600)
#   QUORVI_FUZZ_EXECUTIONS=N  stop a target once it has run N inputs, if before its time is up
#   QUORVI_FUZZ_CORPUS=DIR    where the grown corpora and findings live
#                             (default ~/.cache/quorvi-fuzz)
#   QUORVI_FUZZ_ONLY=<regex>  only the targets whose names match
# Prints each target's executions and findings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh test
seconds=${QUORVI_FUZZ_SECONDS:-600}
store=${QUORVI_FUZZ_CORPUS:-$HOME/.cache/quorvi-fuzz}
only=${QUORVI_FUZZ_ONLY:-}
executions_cap=${QUORVI_FUZZ_EXECUTIONS:--1}
jobs=$(nproc)

fbuild=${QUORVI_FUZZ_BUILD:-$root/build-fuzz}
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
CC=clang CXX=clang++ cmake -S . -B "$fbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVI_FUZZ=ON \
    -DQUORVI_TESTS=OFF >/dev/null
cmake --build "$fbuild" -j "$jobs" --target fuzz_all

status=0
summary=()
for target in "$fbuild"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    [ -z "$only" ] || [[ "$name" =~ $only ]] || continue
    corpus=$store/$name
    findings=$store/findings/$name
    mkdir -p "$corpus" "$findings"
    cp -rn "fuzz/corpus/$name/." "$corpus/" 2>/dev/null || true
    log=$store/$name.log
    echo "fuzzing $name for ${seconds}s on $jobs cores (corpus $corpus)" >&2
    result=0
    started=$SECONDS
    "$target" -fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 \
        -max_total_time="$seconds" -runs="$executions_cap" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || result=$?
    # Fork mode reports "#<executions>: cov: ..." lines; the last one holds the total.
    executions=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
    found=$(find "$findings" -type f | wc -l)
    if [ "$result" -ne 0 ] || [ "$found" -ne 0 ]; then
        status=1
        echo "fuzz target $name found something (exit $result); findings in $findings:" >&2
        tail -n 40 "$log" >&2
    fi
    line="== fuzz $name: ${executions:-0} executions in $((SECONDS - started)) s, findings $found"
    echo "$line"
    summary+=("$line")
done
[ ${#summary[@]} -gt 0 ] || { echo "no fuzz target was built" >&2; exit 1; }
exit $status
