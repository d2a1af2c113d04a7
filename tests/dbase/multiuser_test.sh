#!/usr/bin/env bash
# Two interpreters in multi-user mode append to one table (and its index) at the same time;
# every record of both must be there once, in the table and in the index.
set -u
kelp="$1"
here=$(cd "$(dirname "$0")" && pwd)
count=2000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/multiuser.k" .
printf 'Multiuser=Yes\r\n' > multi.ini
run() { KELP_HEADLESS=1 timeout 120 "$kelp" --headless --ini multi.ini "$@" </dev/null; }
run multiuser.k create || { echo "create failed"; exit 1; }
run multiuser.klp append aa "$count" 2>aa.stderr &
first=$!
run multiuser.klp append bb "$count" 2>bb.stderr &
second=$!
wait $first; a=$?
wait $second; b=$?
status=0
if [ $a -ne 0 ] || [ $b -ne 0 ]; then
    echo "an appending run failed ($a, $b)"; cat aa.stderr bb.stderr; status=1
fi
if ls ./*.err >/dev/null 2>&1; then cat ./*.err; status=1; fi
run multiuser.klp check || { echo "check failed"; exit 1; }
{
    echo "records $((2 * count))"
    for tag in aa bb; do
        for i in $(seq 1 "$count"); do printf '%s-%05d\n' "$tag" "$i"; done
    done
} > expected.txt
if ! diff -u --strip-trailing-cr expected.txt result.txt > diff.txt; then
    echo "the table after both runs differs from what both appended:"; head -20 diff.txt; status=1
fi
[ $status -eq 0 ] && echo "two interpreters appended $count records each: all $((2 * count)) there"
exit $status
