#!/usr/bin/env bash
# Runs generated programs (generate_program.py) once with methods compiled and once walked
# (KELP_COMPILED=0) and compares everything the two runs leave: the exit code, standard output
# and error, and every file of the directory, byte for byte.
#
#   tests/generated/compare_engines.sh KELP COUNT [FIRST_SEED]
#
# Prints one line per program that differs (its seed; the program and both runs' files are kept
# under $KEEP, default /tmp/kelp-engines-differ) and a summary; the exit status is 1 when one
# differed.
set -u
kelp=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
count=$2
first=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
keep=${KEEP:-/tmp/kelp-engines-differ}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run MODE DIR: one run of gen.k in DIR; its exit code goes to DIR/exit.
run() {
    (cd "$2" && KELP_COMPILED=$1 timeout 30 "$kelp" --headless gen.k >stdout.txt 2>stderr.txt </dev/null
     echo $? >exit)
}

same=0 differ=0 slow=0
for ((seed = first; seed < first + count; ++seed)); do
    rm -rf "$work/compiled" "$work/walked"
    mkdir -p "$work/compiled" "$work/walked"
    python3 "$here/generate_program.py" "$seed" gen >"$work/compiled/gen.k"
    cp "$work/compiled/gen.k" "$work/walked/gen.k"
    run 1 "$work/compiled"
    run 0 "$work/walked"
    if [ "$(cat "$work/compiled/exit")" = 124 ] || [ "$(cat "$work/walked/exit")" = 124 ]; then
        slow=$((slow + 1))
        [ "$(cat "$work/compiled/exit")" = "$(cat "$work/walked/exit")" ] && continue
    fi
    if diff -r "$work/compiled" "$work/walked" >/dev/null; then
        same=$((same + 1))
    else
        differ=$((differ + 1))
        echo "seed $seed differs"
        mkdir -p "$keep/$seed"
        cp -r "$work/compiled" "$work/walked" "$keep/$seed/"
    fi
done
echo "$same the same, $differ different, $slow timed out (of $count programs from seed $first)"
[ "$differ" = 0 ]
