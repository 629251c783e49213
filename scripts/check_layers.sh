#!/usr/bin/env bash
# The layers of src/ and what each may include, checked on every quoted include of the tree:
# a header of ours is named from src/ ("module/db/pool.h"), and a layer includes only the layers
# below it. Prints each include that breaks a rule and exits non-zero if any does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# A layer and the layers it may include (besides itself); host wires them all.
rules='
text
dataset     text
ops         text
module/db   text ops
transport   text dataset ops
module      text dataset ops transport module/db
schema      text dataset module module/db
methods     text dataset module module/db
client      text dataset transport
compare     text dataset ops transport
host        *
'
# Files allowed one layer more than their own: the echo method, which registers itself on the
# transport's registry so that it answers without a database; the admin listener, which
# speaks HTTP through the transport's Beast wrapper; and the comparing proxy's main, which
# builds the server's own registry of methods to learn what each does to the database.
exceptions='
src/methods/diagnostics/echo.h transport
src/methods/diagnostics/echo.cpp transport
src/ops/admin_server.cpp transport
src/compare/main.cpp module module/db methods
'

layer_of() { # a path under src/, without the src/
    case $1 in module/db/*) echo module/db ;; host/*) echo host ;; *) echo "${1%%/*}" ;; esac
}

status=0
while IFS= read -r file; do
    from=$(layer_of "${file#src/}")
    allowed=$(awk -v l="$from" '$1 == l { $1 = ""; print }' <<<"$rules")
    extra=$(awk -v f="$file" '$1 == f { $1 = ""; print }' <<<"$exceptions")
    while IFS= read -r included; do
        [ -n "$included" ] || continue
        if [ ! -f "src/$included" ]; then
            # Beside the file but named without its folder, or not ours at all.
            [ ! -f "$(dirname "$file")/$included" ] ||
                { echo "$file: \"$included\" must be named from src/"; status=1; }
            continue
        fi
        to=$(layer_of "$included")
        [ "$to" != "$from" ] || continue
        case " $allowed $extra " in *" * "* | *" $to "*) continue ;; esac
        echo "$file: $from may not include $to (\"$included\")"
        status=1
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'src/*.cpp' 'src/*.h')
[ $status -eq 0 ] && echo "layers: every include of src/ keeps to its layer"
exit $status
