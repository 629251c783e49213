#!/usr/bin/env bash
# Bad input at the HTTP level, as a table of cases (bad_input_test.cpp), on a database of its own.
. "$(dirname "$0")/lib.sh"
: "${REL_BAD_INPUT:?REL_BAD_INPUT names the bad_input_test executable}"
rel_database "reliability_bad_input_$$"
"$REL_BAD_INPUT" | tee "$rel_work/out"
cases=$(grep -cE '^[^[].*: [0-9]{3}( |$)' "$rel_work/out" || true)
rel_figures "bad input: $cases cases refused with a clear error, the server kept serving, nothing written"
