#!/usr/bin/env bash
# Runs one headless screen test: the driver's scenario (NAME up to its first '-') with the key
# script NAME.keys, in a fresh directory; the snapshots must be NAME.expected, the exit code
# NAME.exit (default 0), standard output NAME.stdout (when there is one), and standard error
# must hold each line of NAME.stderr.
set -u
driver="$1"
keys="$2"
dir=$(dirname "$keys")
name=$(basename "$keys" .keys)
scenario=${name%%-*}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The window types of every screen test.
cp "$dir/ui.ini" kelp.ini
timeout 30 "$driver" --keys "$keys" --screen screen.txt "$scenario" </dev/null >stdout.txt 2>stderr.txt
code=$?
status=0
expected_exit=0
[ -f "$dir/$name.exit" ] && expected_exit=$(head -n 1 "$dir/$name.exit")
if [ "$code" != "$expected_exit" ]; then
    echo "exit code $code, expected $expected_exit"
    cat stderr.txt
    status=1
fi
if ! diff -u "$dir/$name.expected" screen.txt; then status=1; fi
if [ -f "$dir/$name.stdout" ] && ! diff -u "$dir/$name.stdout" stdout.txt; then status=1; fi
if [ -f "$dir/$name.stderr" ]; then
    while IFS= read -r line; do
        [ -z "$line" ] && continue
        grep -qF -- "$line" stderr.txt || { echo "standard error lacks: $line"; status=1; }
    done < "$dir/$name.stderr"
fi
exit $status
