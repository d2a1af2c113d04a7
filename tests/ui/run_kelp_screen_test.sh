#!/usr/bin/env bash
# Runs one headless screen test of a Kelp program: programs/NAME.k with the key script
# programs/NAME.keys, in a fresh directory with the window types of ui.ini; the snapshots must be
# programs/NAME.expected, the exit code programs/NAME.exit (default 0), and standard error must
# hold each line of programs/NAME.stderr (when there is one).
set -u
kelp=$(realpath "$1")
prog=$(realpath "$2")
dir=$(dirname "$prog")
name=$(basename "$prog" .k)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$prog" "$work/"
cp "$dir/../ui.ini" "$work/kelp.ini"
# Settings of this test (NAME.ini) follow the window types.
[ -f "$dir/$name.ini" ] && cat "$dir/$name.ini" >>"$work/kelp.ini"
cd "$work"
timeout 60 "$kelp" --ini kelp.ini --keys "$dir/$name.keys" --screen screen.txt "$name.k" </dev/null >stdout.txt 2>stderr.txt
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
if [ -f "$dir/$name.stderr" ]; then
    while IFS= read -r line; do
        [ -z "$line" ] && continue
        grep -qF -- "$line" stderr.txt || { echo "standard error lacks: $line"; status=1; }
    done < "$dir/$name.stderr"
fi
exit $status
