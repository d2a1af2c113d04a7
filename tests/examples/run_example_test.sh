#!/usr/bin/env bash
# Runs one program of examples/ the way its comment header says, headless, in a fresh temporary
# directory, and compares what it wrote with what is expected.
#
#   | Run:     kelp examples/NAME.k [WORDS...]    one line per run, in order, same directory
#   | Writes:  FILE, ...                           the file each run writes (its first word)
#   | Writes:  standard output ...                 or: what each run prints
#   | Shows:   ...                                 instead of Writes: what it shows on the screen
#
# Every run must exit with 0 and write FILE; the contents FILE had after each run (or what each
# run printed), one after the other, must equal tests/examples/NAME.expected. A program that
# shows windows instead is run with the key script tests/examples/NAME.keys and the default
# configuration, and its snapshots must equal tests/examples/NAME.expected.
set -u
kelp=$(realpath "$1")
prog=$(realpath "$2")
expected=$(realpath "$3")
name=$(basename "$prog" .k)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runs=$(sed -n 's/^| Run: *//p' "$prog")
output=$(sed -n 's/^| Writes: *\([^ ,;:]*\).*/\1/p' "$prog" | head -n 1)
if [ -n "$runs" ] && [ -z "$output" ] && grep -q '^| Shows:' "$prog"; then
    keys=$(dirname "$expected")/$name.keys
    mkdir "$work/examples"
    cp "$prog" "$work/examples/"
    cd "$work"
    timeout 60 "$kelp" --headless --ini kelp.ini --keys "$keys" --screen screen.txt "examples/$name.k" \
        </dev/null >stdout.txt 2>stderr.txt
    code=$?
    status=0
    [ "$code" = 0 ] || { echo "ended with exit code $code"; cat stderr.txt; status=1; }
    diff -u "$expected" screen.txt || status=1
    exit $status
fi
if [ -z "$runs" ] || [ -z "$output" ]; then
    echo "$prog: the header lacks a \"| Run:\" or a \"| Writes:\" line"
    exit 1
fi

mkdir "$work/examples"
cp "$prog" "$work/examples/"
cd "$work"
status=0
: > transcript.txt
while IFS= read -r run; do
    read -r -a words <<< "$run"
    if [ "${words[0]:-}" != "kelp" ] || [ "${words[1]:-}" != "examples/$name.k" ]; then
        echo "run line \"$run\" does not start with: kelp examples/$name.k"
        status=1
        continue
    fi
    rm -f "$output"
    KELP_HEADLESS=1 timeout 60 "$kelp" --headless "${words[@]:1}" </dev/null >run.txt 2>>stderr.txt
    code=$?
    cat run.txt >> stdout.txt
    if [ "$code" != 0 ]; then
        echo "\"$run\" ended with exit code $code"
        status=1
    fi
    if [ "$output" = standard ]; then
        cat run.txt >> transcript.txt
        continue
    fi
    if [ ! -f "$output" ]; then
        echo "\"$run\" did not write $output"
        status=1
        continue
    fi
    # File:Write ends its lines with CR LF; the expected files are kept with plain line ends.
    tr -d '\r' < "$output" >> transcript.txt
done <<< "$runs"
if ! diff -u "$expected" transcript.txt; then
    status=1
fi
if [ $status -ne 0 ]; then
    echo "--- standard error ---"
    cat stderr.txt
fi
exit $status
