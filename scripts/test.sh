#!/usr/bin/env bash
# Builds with AddressSanitizer and UBSan, starts a throwaway MariaDB, runs every test and
# every fuzz target, stops what it started. Exits non-zero on any failure. Its last line counts
# what ran: the format and include-layer checks, each ctest test, the cluster check, the install
# check and each fuzz target.
# QUORVI_TEST_ONLY=<regex> runs only the tests whose names match: no format or layer check, no
# fuzzing.
# QUORVI_PACKAGE_CHECK=0 leaves out the install check of the Debian package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh test
. scripts/db.sh
. scripts/ports.sh

build=${QUORVI_TEST_BUILD:-$root/build-test}
# Compiles go through ccache (see CMakeLists.txt); paths are taken relative to the checkout so
# that a fresh clone elsewhere on the same machine reuses what an earlier build compiled.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
jobs=$(nproc)
# The benchmarks are built too (not run), so that they keep compiling as the code moves.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVI_SANITIZE=ON -DQUORVI_TESTS=ON \
    -DQUORVI_BENCH=ON -DQUORVI_WINDOW=ON -DCMAKE_CXX_FLAGS="-Werror" >/dev/null
cmake --build "$build" -j "$jobs"

dbdir=$(mktemp -d /tmp/quorvi-testdb.XXXXXX)
port_claim port
cleanup() {
    db_stop "$dbdir"
    rm -rf "$dbdir"
}
trap cleanup EXIT
db_start "$dbdir" "$port"
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
db_test_setup "$dbdir" "$port" "$password" "$build"
export QUORVI_SAMPLES_DIR=${QUORVI_SAMPLES_DIR:-$root/../shared/formats/samples}

status=0 passed=0 failed=0 skipped=0
# outcome NAME STATUS: counts one check by its exit status (77: skipped).
outcome() {
    case $2 in
        0) passed=$((passed + 1)) ;;
        77) skipped=$((skipped + 1)); echo "skipped: $1" >&2 ;;
        *) failed=$((failed + 1)); status=1 ;;
    esac
}
# run_check NAME COMMAND...: runs a check and counts it.
run_check() {
    local name=$1 check=0
    shift
    "$@" || check=$?
    outcome "$name" "$check"
}
only=${QUORVI_TEST_ONLY:-}

# Every C++ file as clang-format 14 writes it (scripts/check_format.sh names those that differ).
if [ -z "$only" ]; then
    run_check "format check" scripts/check_format.sh
    # Includes name their folder from src/ and keep to the layers (scripts/check_layers.sh).
    run_check "include layers" scripts/check_layers.sh
fi

results=$build/ctest-results.xml
rm -f "$results"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 ${only:+-R "$only"} \
    --output-junit "$results" || status=1
if [ -f "$results" ]; then
    # One <testsuite> element: its attributes count the tests by outcome.
    suite=$(head -c 4096 "$results" | tr '\n\t' '  ' | grep -o '<testsuite [^>]*>' | head -n 1)
    attribute() { sed -n "s/.* $1=\"\([0-9]*\)\".*/\1/p" <<<"$suite"; }
    ctest_failed=$(attribute failures)
    ctest_skipped=$(($(attribute skipped) + $(attribute disabled)))
    passed=$((passed + $(attribute tests) - ctest_failed - ctest_skipped))
    failed=$((failed + ctest_failed)) skipped=$((skipped + ctest_skipped))
else
    failed=$((failed + 1))
fi

# Several servers behind HAProxy over one database: the short check of scripts/cluster.sh, on a
# database and cluster of its own.
if [ -z "$only" ]; then
    run_check "cluster check" env QUORVI_TEST_BUILD="$build" scripts/cluster.sh --check --quick
fi

# The Debian package installed, started, upgraded and removed in a throwaway Debian system.
if [ -z "$only" ] && [ "${QUORVI_PACKAGE_CHECK:-1}" != 0 ]; then
    run_check "install check of the package" tests/package/install_check.sh
fi

# Each fuzz target runs for a while on its committed corpus; a finding fails the run. Longer
# fuzzing, with a corpus that grows, is scripts/fuzz.sh.
fuzz_seconds=${QUORVI_FUZZ_SECONDS:-36}
[ -z "$only" ] || fuzz_seconds=0
if [ -f fuzz/CMakeLists.txt ] && [ "$fuzz_seconds" -gt 0 ]; then
    fbuild=${QUORVI_FUZZ_BUILD:-$root/build-fuzz}
    CC=clang CXX=clang++ cmake -S . -B "$fbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVI_FUZZ=ON \
        -DQUORVI_TESTS=OFF >/dev/null
    cmake --build "$fbuild" -j "$jobs" --target fuzz_all
    for target in "$fbuild"/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        name=$(basename "$target")
        work=$(mktemp -d)
        cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
        echo "fuzzing $name for ${fuzz_seconds}s" >&2
        if ! "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 -rss_limit_mb=2048 \
            -artifact_prefix="$work/" "$work" >"$work.log" 2>&1; then
            echo "fuzz target $name failed:" >&2
            tail -n 40 "$work.log" >&2
            outcome "$name" 1
        else
            grep -E 'stat::number_of_executed_units' "$work.log" >&2 || true
            outcome "$name" 0
        fi
        rm -rf "$work" "$work.log"
    done
fi
echo "tests: $passed passed, $failed failed, $skipped skipped"
exit $status
