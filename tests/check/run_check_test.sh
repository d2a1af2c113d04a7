#!/usr/bin/env bash
# kelp --check on one source file: what it prints must equal the expected file (each problem as
# FILE:LINE: message), and the exit status is 1 when something was found, 0 when not.
#
#   run_check_test.sh KELP FILE.k EXPECTED      EXPECTED may be /dev/null: nothing to find
set -u
kelp="$1"
prog="$2"
expected="$3"
cd "$(dirname "$prog")" || exit 1
name=$(basename "$prog")
out=$(timeout 20 "$kelp" --check "$name")
code=$?
want=0
[ -s "$expected" ] && want=1
status=0
if [ "$code" != "$want" ]; then
    echo "kelp --check $name: exit $code, expected $want"
    status=1
fi
if ! diff -u "$expected" <(printf '%s' "$out${out:+$'\n'}"); then
    status=1
fi
exit $status
