# Ports for the throwaway servers of the scripts and tests. Source this file.
#
# A port is claimed by an exclusive lock on $QUORVI_PORT_LOCKS/<port>.lock, held by the claiming
# shell (and the processes it starts) until they end, so two tests running side by side, or two
# test runs on one machine, never get the same port. Ports come from outside the kernel's range
# for outgoing connections, so no client connection of another test can take one either.
# free_port() in tests/support/test_env.cpp claims ports the same way for the C++ tests.

QUORVI_PORT_LOCKS=${QUORVI_PORT_LOCKS:-/tmp/quorvi-ports}

# port_claim VAR: sets VAR to a port that nothing listens on and that this shell now holds.
port_claim() {
    local var=$1 low high below above count first i p f fd
    mkdir -p "$QUORVI_PORT_LOCKS" && chmod 1777 "$QUORVI_PORT_LOCKS" 2>/dev/null
    read -r low high </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || { low=32768 high=60999; }
    # The candidates: 10000 up to the outgoing range, then above it.
    below=$((low > 10000 ? low - 10000 : 0))
    above=$((high < 65535 ? 65535 - high : 0))
    count=$((below + above))
    [ "$count" -gt 0 ] || { echo "port_claim: no port outside $low-$high" >&2; return 1; }
    first=$(((RANDOM * 32768 + RANDOM) % count))
    for ((i = 0; i < count; i++)); do
        p=$(((first + i) % count))
        if [ "$p" -lt "$below" ]; then p=$((10000 + p)); else p=$((high + 1 + p - below)); fi
        f=$QUORVI_PORT_LOCKS/$p.lock
        [ -e "$f" ] || : 2>/dev/null >>"$f"
        exec {fd}<"$f" || continue
        # Locked, but something answers there: a program that is not ours holds the port.
        if flock -n "$fd" && ! (: </dev/tcp/127.0.0.1/"$p") 2>/dev/null; then
            printf -v "$var" '%s' "$p"
            return 0
        fi
        exec {fd}<&-
    done
    echo "port_claim: every port outside $low-$high is taken" >&2
    return 1
}
