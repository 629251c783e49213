#!/usr/bin/env bash
# Runs every fuzz target for longer than the test run gives them, the targets side by side on
# the cores this script may use (nproc: run it under taskset to give it fewer). With more cores
# than targets each target forks as many jobs as its share; otherwise the targets take turns,
# one libFuzzer process each. The corpus each target grows is kept outside the checkout and
# starts from the committed seeds; any finding (crash, leak, timeout, out-of-memory) fails the
# run and is kept beside it.
#   QUORVI_FUZZ_SECONDS=N     time per target (default 600; 0: no limit, with EXECUTIONS)
#   QUORVI_FUZZ_EXECUTIONS=N  run a target to N inputs (stops it then, if before its time)
#   QUORVI_FUZZ_CORPUS=DIR    where the grown corpora, logs and findings live
#                             (default ~/.cache/quorvi-fuzz)
#   QUORVI_FUZZ_ONLY=<regex>  only the targets whose names match
# Prints a line per target: executions, time, executions per second, peak memory, the corpus
# (merged to the inputs that keep its coverage) and findings; a target that ran out of time
# short of its executions says so and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh test
seconds=${QUORVI_FUZZ_SECONDS:-600}
store=${QUORVI_FUZZ_CORPUS:-$HOME/.cache/quorvi-fuzz}
only=${QUORVI_FUZZ_ONLY:-}
executions_goal=${QUORVI_FUZZ_EXECUTIONS:--1}
cores=$(nproc)
if [ "$seconds" -le 0 ] && [ "$executions_goal" -le 0 ]; then
    echo "QUORVI_FUZZ_SECONDS=0 needs QUORVI_FUZZ_EXECUTIONS, or the targets never stop" >&2
    exit 2
fi

fbuild=${QUORVI_FUZZ_BUILD:-$root/build-fuzz}
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
CC=clang CXX=clang++ cmake -S . -B "$fbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVI_FUZZ=ON \
    -DQUORVI_TESTS=OFF >/dev/null
cmake --build "$fbuild" -j "$cores" --target fuzz_all

targets=()
for target in "$fbuild"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    [ -z "$only" ] || [[ "$name" =~ $only ]] || continue
    targets+=("$target")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz target was built" >&2; exit 1; }
# Each running target's share of the cores; the first ones take what does not divide evenly.
running_at_once=$((cores < ${#targets[@]} ? cores : ${#targets[@]}))
share=$((cores / running_at_once))
extra=$((cores % running_at_once))
mkdir -p "$store/findings"

# fuzz_one <target> <cores>: runs it, then writes its report line to $store/<name>.result and
# "failed" to $store/<name>.status on a finding or when it stopped short of its executions.
fuzz_one() {
    local target=$1 jobs=$2 name corpus findings log started result=0 executions found
    name=$(basename "$target")
    corpus=$store/$name
    findings=$store/findings/$name
    log=$store/$name.log
    mkdir -p "$corpus" "$findings"
    cp -rn "fuzz/corpus/$name/." "$corpus/" 2>/dev/null || true
    local how=(-rss_limit_mb=2048 -timeout=10 -max_total_time="$seconds" -runs="$executions_goal"
               -print_final_stats=1 -artifact_prefix="$findings/")
    # One process where the target has one core: no restarts and merges, and exact counts.
    [ "$jobs" -le 1 ] || how+=(-fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
    echo "fuzzing $name on $jobs core(s), ${seconds}s at most, to ${executions_goal} inputs" \
        "(corpus $corpus, log $log)" >&2
    started=$SECONDS
    "$target" "${how[@]}" "$corpus" >"$log" 2>&1 || result=$?
    local took=$((SECONDS - started))
    # One process reports its total in its final stats; fork mode in its last "#<n>: cov:" line.
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    [ -n "$executions" ] || executions=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#' || true)
    executions=${executions:-0}
    local rss
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)
    found=$(find "$findings" -type f | wc -l)
    # The corpus folder keeps every input the run added, reduced ones beside their originals:
    # merged down to the inputs that keep its coverage, it stays small for the next run.
    if [ "$result" -eq 0 ] && [ "$found" -eq 0 ]; then
        rm -rf "$corpus.merged" && mkdir -p "$corpus.merged"
        if "$target" -merge=1 -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$findings/" \
            "$corpus.merged" "$corpus" >>"$log" 2>&1; then
            rm -rf "$corpus" && mv "$corpus.merged" "$corpus"
        else
            result=1
        fi
        found=$(find "$findings" -type f | wc -l)
    fi
    local files bytes
    files=$(find "$corpus" -type f | wc -l)
    bytes=$(find "$corpus" -type f -printf '%s\n' | awk '{ n += $1 } END { print int(n / 1024) }')
    local line="== fuzz $name: $executions executions in $took s"
    line+=" ($((executions / (took > 0 ? took : 1))) per second, $jobs core(s)${rss:+, peak ${rss} MB}),"
    line+=" corpus $files inputs (${bytes} KB), findings $found"
    local status=0
    if [ "$result" -ne 0 ] || [ "$found" -ne 0 ]; then
        status=1
        echo "fuzz target $name found something (exit $result); findings in $findings:" >&2
        tail -n 40 "$log" >&2
    elif [ "$executions_goal" -gt 0 ] && [ "$executions" -lt "$executions_goal" ]; then
        status=1
        line+=", SHORT of $executions_goal (time up)"
    fi
    echo "$line" >"$store/$name.result"
    [ "$status" -eq 0 ] || echo failed >"$store/$name.status"
    echo "$line" >&2
}

for i in "${!targets[@]}"; do
    # Wait for a free share before starting the next target.
    while [ "$(jobs -pr | wc -l)" -ge "$running_at_once" ]; do wait -n || true; done
    jobs_for=$share
    [ "$i" -ge "$extra" ] || jobs_for=$((share + 1))
    rm -f "$store/$(basename "${targets[$i]}")".{result,status}
    fuzz_one "${targets[$i]}" "$jobs_for" &
done
wait
status=0
for target in "${targets[@]}"; do
    name=$(basename "$target")
    cat "$store/$name.result" 2>/dev/null || { echo "== fuzz $name: no result"; status=1; }
    [ ! -f "$store/$name.status" ] || status=1
done
exit $status
