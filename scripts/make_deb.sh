#!/usr/bin/env bash
# Packages the executables of a configured and built folder into a .deb (CPack's DEB
# generator) and runs lintian on it; prints the package's path. Exits non-zero when lintian
# reports an error. Usage: scripts/make_deb.sh BUILD_FOLDER OUTPUT_FOLDER
set -euo pipefail
build=$(realpath "$1")
out=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
deb=$(find "$work" -maxdepth 1 -name 'quorvi-server_*_amd64.deb' | head -n 1)
[ -n "$deb" ] || { echo "cpack made no package" >&2; cat "$work/cpack.log" >&2; exit 1; }
mv "$deb" "$out/"
deb=$out/$(basename "$deb")
# Errors fail; warnings are shown. The binary has no manual page yet.
lintian --fail-on error --suppress-tags binary-without-manpage "$deb" >&2
echo "$deb"
