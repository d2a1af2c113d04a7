#!/usr/bin/env bash
# Runs an instrumented kelp binary (built with KELP_PROFILE=generate) over sample work, so that
# the profile it records covers what programs do: every program test, the whole-program
# benchmarks at small sizes and a few starts. The profile files land beside the build's object
# files; `make release` then builds the binary again with them.
#
#   bench/train_profile.sh KELP_BINARY
#
# Exits non-zero when a program test gives a wrong result: an instrumented binary that
# computes something else is no binary to optimise for.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
kelp=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if [ ! -x "$kelp" ]; then
    echo "no kelp binary at $1" >&2
    exit 2
fi

failed=0
for prog in "$root"/tests/programs/*.k; do
    if ! "$root/tests/programs/run_program_test.sh" "$kelp" "$prog" >/dev/null 2>&1; then
        echo "training: $(basename "$prog") gave a wrong result" >&2
        failed=1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# run_in DIR WORDS...: the program in a fresh copy of the benchmark programs.
run_in() {
    local dir="$work/$1"
    shift
    mkdir -p "$dir"
    cp "$here"/programs/*.k "$here"/rules_bench.k "$dir/"
    (cd "$dir" && KELP_HEADLESS=1 "$kelp" --headless "$@" </dev/null >/dev/null 2>&1) || {
        echo "training: $* failed" >&2
        failed=1
    }
}
run_in loop loop_bench.k 300000
run_in loop_new loop_new_bench.k 100000
run_in loop_max loop_max_bench.k 100000
run_in loop_pos loop_pos_bench.k 100000
run_in members members_bench.k 100000
run_in strings strings_bench.k 100000
run_in fib fib_bench.k 22
run_in nested nested_bench.k 300
run_in array array_bench.k 5000
run_in files files_bench.k 20000
run_in structs structs_bench.k 20000
run_in rules rules_bench.k 20000
for k in 1 2 3 4 5; do run_in "start$k" startup_bench.k; done
exit $failed
