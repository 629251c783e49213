#!/usr/bin/env bash
# The memory of a headless server at rest, a few seconds after its start, beside the same
# server with the window toolkit mapped into it (LD_PRELOAD of Qt Widgets, which is what linking
# the control window in used to cost). Goal: at most 12 MB. Prints the figures; asserts nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/ports.sh
scripts/deps.sh test
build=${QUORVI_BUILD:-$root/build-release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVI_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target srvquorvi >/dev/null

work=$(mktemp -d /tmp/quorvi-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
qt=$(ldconfig -p | awk '/libQt6Widgets\.so\.6 / {print $NF; exit}')

# rss_at_rest PRELOAD: the RSS in kB and the number of Qt mappings of a fresh server.
rss_at_rest() {
    local port
    port_claim port
    printf '[KVT]\nPorta=%s\n' "$port" >"$work/Srv.ini"
    LD_PRELOAD=$1 "$build/srvquorvi" --headless --ini "$work/Srv.ini" 2>"$work/err" &
    pid=$!
    sleep 3
    echo "$(awk '/VmRSS/ {print $2}' "/proc/$pid/status") $(grep -ci qt "/proc/$pid/maps" || true)"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

rounds=${BENCH_ROUNDS:-3}
ours=() base=()
for _ in $(seq "$rounds"); do
    read -r kb qt_maps < <(rss_at_rest "")
    ours+=("$kb")
    read -r kb_base _ < <(rss_at_rest "$qt")
    base+=("$kb_base")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m_ours=$(median "${ours[@]}")
m_base=$(median "${base[@]}")
echo "headless server at rest: $((m_ours / 1024)).$(((m_ours % 1024) * 10 / 1024)) MB RSS" \
    "(Qt mappings: $qt_maps); with Qt Widgets mapped: $((m_base / 1024)).$(((m_base % 1024) * 10 / 1024)) MB;" \
    "goal <= 12 MB; median of $rounds rounds, taken in turns"
printf '==\theadless server at rest (MB RSS; with Qt Widgets mapped)\t%s\t%s\tMB\tours <= 12\n' \
    "$(awk -v k="$m_ours" 'BEGIN {printf "%.1f", k / 1024}')" \
    "$(awk -v k="$m_base" 'BEGIN {printf "%.1f", k / 1024}')"
