#!/usr/bin/env bash
# Packages the executables of a configured and built folder into .debs (CPack's DEB
# generator) and runs lintian on each; prints the path of quorvi-server's, then, where the
# build has the control window, quorvi-server-window's. Exits non-zero when lintian reports an
# error. Usage: scripts/make_deb.sh BUILD_FOLDER OUTPUT_FOLDER
set -euo pipefail
build=$(realpath "$1")
out=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
server=$(find "$work" -maxdepth 1 -name 'quorvi-server_*_amd64.deb' | head -n 1)
[ -n "$server" ] || { echo "cpack made no package" >&2; cat "$work/cpack.log" >&2; exit 1; }
window=$(find "$work" -maxdepth 1 -name 'quorvi-server-window_*_amd64.deb' | head -n 1)
debs=("$server")
[ -z "$window" ] || debs+=("$window")
made=()
for deb in "${debs[@]}"; do
    mv "$deb" "$out/"
    made+=("$out/$(basename "$deb")")
    # Errors fail; warnings are shown. The binaries have no manual page yet.
    lintian --fail-on error --suppress-tags binary-without-manpage "${made[-1]}" >&2
done
# The paths last, so that a caller reading the end of the output finds them there.
printf '%s\n' "${made[@]}"
