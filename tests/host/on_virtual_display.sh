#!/usr/bin/env bash
# Runs a command on a virtual display of its own. Xvfb picks a free display number itself
# (-displayfd), so tests started side by side never race for one as xvfb-run -a can.
set -uo pipefail
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
cleanup() {
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
# A minute: Xvfb starts late on a machine busy with the rest of the suite.
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$dir/display")"
unset WAYLAND_DISPLAY
"$@"
