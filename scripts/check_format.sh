#!/usr/bin/env bash
# Checks that every C++ file of the repository reads as clang-format 14 writes it with the
# repository's .clang-format. Prints each file that differs (or that clang-format cannot read)
# and exits non-zero when there is one. To fix them: clang-format-14 -i FILE...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if ! command -v clang-format-14 >/dev/null; then
    echo "check_format: clang-format-14 is not installed (scripts/deps.sh test installs it)" >&2
    exit 1
fi
differing=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -r -n 32 -P "$(nproc)" sh -c '
    for file; do
        clang-format-14 --dry-run -Werror "$file" >/dev/null 2>&1 || echo "$file"
    done' sh | sort)
if [ -n "$differing" ]; then
    echo "check_format: these files differ from what clang-format-14 writes:" >&2
    echo "$differing"
    exit 1
fi
