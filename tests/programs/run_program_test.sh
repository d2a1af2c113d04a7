#!/usr/bin/env bash
# Runs one Kelp program through the real binary, headless, in a fresh temporary directory, and
# compares what it wrote with what is expected.
#
#   NAME.k          the program; its `start` writes observations into "result.txt"
#   NAME.expected   the expected contents of result.txt (optional)
#   NAME.exit       the expected exit code (optional, default 0)
#   NAME.args       words passed after the program name (optional, one line)
#   NAME.stdout     the expected standard output, byte for byte (optional)
#   NAME.stdin      what the program reads as standard input (optional; else nothing)
#   NAME.stderr     lines that must each appear in standard error (optional)
#   NAME.files/     files copied into the directory before the run (optional); a folder bin/
#                   among them comes first on PATH (stand-ins for programs such as lp)
#   NAME.ini        the configuration, read with --ini (optional)
#   NAME.compare/   files the run must leave in the directory, each compared byte for byte
#                   (optional)
#   NAME.then       words for a second run, in a new process and the same directory, of the
#                   class file NAME.klp that the first run left (optional, one line); its
#                   result.txt is compared with NAME.then.expected
#   NAME.between    the command line of a run between the two (optional, one line; for
#                   example an option and a class file); it must end with the expected exit code
set -u
kelp="$1"
prog="$2"
dir=$(dirname "$prog")
name=$(basename "$prog" .k)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$prog" "$work/"
[ -d "$dir/$name.files" ] && cp -r "$dir/$name.files/." "$work/"
args=""
[ -f "$dir/$name.args" ] && args=$(head -n 1 "$dir/$name.args")
expected_exit=0
[ -f "$dir/$name.exit" ] && expected_exit=$(head -n 1 "$dir/$name.exit")

input=/dev/null
[ -f "$dir/$name.stdin" ] && input="$dir/$name.stdin"
ini=""
if [ -f "$dir/$name.ini" ]; then
    cp "$dir/$name.ini" "$work/kelp.ini"
    ini="--ini kelp.ini"
fi
cd "$work"
[ -d "$work/bin" ] && PATH="$work/bin:$PATH"
# shellcheck disable=SC2086
KELP_HEADLESS=1 timeout 60 "$kelp" --headless $ini "$name.k" $args <"$input" >stdout.txt 2>stderr.txt
code=$?
status=0
if [ -d "$dir/$name.compare" ]; then
    for want in "$dir/$name.compare"/*; do
        got=$(basename "$want")
        if [ ! -f "$got" ]; then
            echo "$got was not written"
            status=1
        elif ! cmp -s "$want" "$got"; then
            echo "$got differs from $want:"
            diff <(od -c "$want") <(od -c "$got") | head -40
            status=1
        fi
    done
fi
if [ "$code" != "$expected_exit" ]; then
    echo "exit code $code, expected $expected_exit"
    status=1
fi
if [ -f "$dir/$name.expected" ]; then
    if [ ! -f result.txt ]; then
        echo "result.txt was not written"
        status=1
    # File:Write ends its lines with CR LF; the expected files are kept with plain line ends.
    elif ! diff -u --strip-trailing-cr "$dir/$name.expected" result.txt; then
        status=1
    fi
fi
if [ -f "$dir/$name.stdout" ] && ! cmp -s "$dir/$name.stdout" stdout.txt; then
    echo "standard output differs:"
    diff -u "$dir/$name.stdout" stdout.txt | cat -A
    status=1
fi
if [ -f "$dir/$name.stderr" ]; then
    while IFS= read -r line; do
        [ -z "$line" ] && continue
        if ! grep -qF -- "$line" stderr.txt; then
            echo "standard error lacks: $line"
            status=1
        fi
    done < "$dir/$name.stderr"
fi
if [ -f "$dir/$name.between" ]; then
    between_args=$(head -n 1 "$dir/$name.between")
    # shellcheck disable=SC2086
    KELP_HEADLESS=1 timeout 60 "$kelp" --headless $between_args </dev/null >>stdout.txt 2>>stderr.txt
    code=$?
    if [ "$code" != "$expected_exit" ]; then
        echo "run between: exit code $code, expected $expected_exit"
        status=1
    fi
fi
if [ -f "$dir/$name.then" ]; then
    then_args=$(head -n 1 "$dir/$name.then")
    rm -f result.txt
    # shellcheck disable=SC2086
    KELP_HEADLESS=1 timeout 60 "$kelp" --headless "$name.klp" $then_args </dev/null >>stdout.txt 2>>stderr.txt
    code=$?
    if [ "$code" != "$expected_exit" ]; then
        echo "second run: exit code $code, expected $expected_exit"
        status=1
    fi
    if [ -f "$dir/$name.then.expected" ]; then
        if [ ! -f result.txt ]; then
            echo "second run: result.txt was not written"
            status=1
        elif ! diff -u --strip-trailing-cr "$dir/$name.then.expected" result.txt; then
            status=1
        fi
    fi
fi
# With KELP_STORE set (CTest sets it), every record file the runs left must pass kelp-store check.
if [ -n "${KELP_STORE:-}" ]; then
    for klp in *.klp *.KLP; do
        [ -f "$klp" ] || continue
        if ! "$KELP_STORE" check --no-progress "$klp" >check.txt 2>&1; then
            echo "kelp-store check $klp:"
            cat check.txt
            status=1
        fi
    done
fi
if [ $status -ne 0 ]; then
    echo "--- standard error ---"
    cat stderr.txt
fi
exit $status
