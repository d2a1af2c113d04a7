#!/usr/bin/env bash
# Whole-program benchmarks: each Kelp program beside its twins (Python 3, Lua 5.4, SQLite), run
# several times each in a fresh directory; prints the median wall time of every program and the
# ratio Kelp / peer. A ratio below 1 means Kelp was faster.
#
#   bench/run_benchmarks.sh [BUILD_DIR]
#
# Environment:
#   BENCH_RUNS    runs of every program (default 5; the median is printed)
#   STRUCTS_RUNS  runs of the structures benchmark and its twins (default 1: under the memory
#                 rules its structures stay in memory, so past 2,000 blocks every memory check
#                 flushes, and one run takes minutes)
#   BENCH_ONLY    run only the benchmarks whose name contains this word (loop, members, strings,
#                 fib, nested, array, files, append, structs, rules, startup, inserts; "loop"
#                 takes its one-line variants too)
#   LOOP_COUNT, MEMBERS_COUNT, STRINGS_COUNT, FIB_COUNT, NESTED_COUNT, ARRAY_COUNT, FILES_COUNT,
#   APPEND_COUNT, STRUCTS_COUNT, RULES_COUNT, INSERTS_COUNT   sizes (defaults 3000000, 1000000,
#                 1000000, 30, 3000, 100000, 100000, 100000, 100000, 100000, 20000; the loop's
#                 variants run LOOP_COUNT passes)
#   STARTS        program starts timed together in one start-up run (default 20)
#   BENCH_CPU     the CPU every program runs on (default the last one; "none" leaves the choice
#                 to the scheduler)
#
# Every program writes what it computed; the script compares Kelp's result with its twin's and
# says so when they differ, so that a broken program is not taken for a fast one.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
kelp="$(cd "$build" 2>/dev/null && pwd)/kelp"
if [ ! -x "$kelp" ]; then
    echo "no kelp binary in $build (build first: make build)" >&2
    exit 2
fi
runs=${BENCH_RUNS:-5}
structs_runs=${STRUCTS_RUNS:-1}
only=${BENCH_ONLY:-}
loop_count=${LOOP_COUNT:-3000000}
members_count=${MEMBERS_COUNT:-1000000}
strings_count=${STRINGS_COUNT:-1000000}
fib_count=${FIB_COUNT:-30}
nested_count=${NESTED_COUNT:-3000}
array_count=${ARRAY_COUNT:-100000}
files_count=${FILES_COUNT:-100000}
append_count=${APPEND_COUNT:-100000}
inserts_count=${INSERTS_COUNT:-20000}
structs_count=${STRUCTS_COUNT:-100000}
rules_count=${RULES_COUNT:-100000}
starts=${STARTS:-20}
programs="$here/programs"

# The peers come from Debian; install the missing ones once.
need=""
command -v lua5.4 >/dev/null 2>&1 || need="$need lua5.4"
command -v sqlite3 >/dev/null 2>&1 || need="$need sqlite3"
if [ -n "$need" ]; then
    echo "installing$need" >&2
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    { $sudo apt-get update -qq && $sudo apt-get install -y -qq $need; } >/dev/null 2>&1 ||
        echo "could not install$need; those peers are left out" >&2
fi
# The interpreter itself, not a version manager's wrapper script around it (that would add its
# own start-up to every run).
python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null || true)
lua=$(command -v lua5.4 || true)
sqlite=$(command -v sqlite3 || true)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every program runs on the same CPU, and the programs of one benchmark take turns (Kelp, then
# each peer, then Kelp again): on a shared or virtual machine whose speed drifts from second to
# second, each ratio then compares runs made under the same conditions, and no run is moved
# between CPUs halfway.
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
where="any CPU"
if [ "$cpu" != none ]; then
    if command -v taskset >/dev/null 2>&1 && taskset -cp "$cpu" $$ >/dev/null 2>&1; then
        where="CPU $cpu"
    else
        echo "could not keep the runs on CPU $cpu" >&2
    fi
fi

# now_ns: the monotonic-enough wall clock in nanoseconds.
now_ns() { date +%s%N; }

# run_once DIR_TEMPLATE COMMAND...: copies the files of DIR_TEMPLATE into a fresh directory,
# runs COMMAND there with no input and prints the wall time in milliseconds; the directory is
# left in $work/last for the result check.
run_once() {
    local template=$1
    shift
    rm -rf "$work/last"
    mkdir -p "$work/last"
    cp -r "$template/." "$work/last/"
    local t0 t1
    t0=$(now_ns)
    (cd "$work/last" && "$@" </dev/null >/dev/null 2>"$work/stderr") || {
        echo "failed: $*" >&2
        cat "$work/stderr" >&2
        echo "-1"
        return
    }
    t1=$(now_ns)
    echo $(((t1 - t0) / 1000000))
}

# median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# result FILE: the file's text with carriage returns removed (Kelp ends lines with CR LF).
result() { [ -f "$work/last/$1" ] && tr -d '\r' <"$work/last/$1"; }

# time_once NAME BENCH RESULT_FILE COMMAND...: one run in a fresh copy of $work/BENCH.dir; its
# milliseconds are added to $work/NAME.ms and its result kept in $work/NAME.result.
time_once() {
    local name=$1 template="$work/$2.dir" file=$3
    shift 3
    run_once "$template" "$@" >>"$work/$name.ms"
    result "$file" >"$work/$name.result"
}

# median_ms NAME: the median of the runs of NAME, -1 when one of them failed.
median_ms() {
    if grep -q '^-1$' "$work/$1.ms"; then echo -1; return; fi
    median <"$work/$1.ms"
}

# rounds: how many turns each program of a benchmark takes ($runs; the structures take
# $structs_runs).
rounds() { echo "${RUNS_NOW:-$runs}"; }

rows=()
# The median milliseconds of each program, by NAME.PEER (kelp, python3, lua), for the targets.
declare -A ms
# row BENCHMARK KELP_MS PEER PEER_MS [DIVISOR]: one line of the table; times divided by DIVISOR
# (start-up runs several starts at once).
row() {
    local bench=$1 k=$2 peer=$3 p=$4 div=${5:-1}
    rows+=("$(awk -v b="$bench" -v k="$k" -v peer="$peer" -v p="$p" -v d="$div" 'BEGIN {
        ks = (k < 0) ? "failed" : sprintf("%.4f", k / d / 1000)
        ps = (peer == "-") ? "-" : (p < 0) ? "failed" : sprintf("%.4f", p / d / 1000)
        r = (k > 0 && p > 0) ? sprintf("%.2f", k / p) : "-"
        printf "%-26s %10s  %-9s %10s  %8s", b, ks, peer, ps, r }')")
}

# check NAME PEER: says when Kelp's result and the peer's differ.
check() {
    if ! cmp -s "$work/$1.kelp.result" "$work/$1.$2.result"; then
        echo "warning: $1: kelp and $2 computed different results:" >&2
        echo "  kelp: $(cat "$work/$1.kelp.result")" >&2
        echo "  $2: $(cat "$work/$1.$2.result")" >&2
    fi
}

wanted() { [ -z "$only" ] || [[ "$1" == *"$only"* ]]; }

kelp_cmd=(env KELP_HEADLESS=1 "$kelp" --headless)

# twins NAME LABEL COUNT: programs/NAME_bench.k beside its Python and Lua twins, each given
# COUNT, and a row for each peer; says when their results differ.
twins() {
    local name=$1 label=$2 count=$3 k i
    mkdir -p "$work/$name.dir"
    cp "$programs/${name}_bench".* "$work/$name.dir/"
    for ((i = 0; i < $(rounds); i++)); do
        time_once "$name.kelp" "$name" result.txt "${kelp_cmd[@]}" "${name}_bench.k" "$count"
        [ -n "$python" ] && time_once "$name.python3" "$name" result.txt "$python" "${name}_bench.py" "$count"
        [ -n "$lua" ] && time_once "$name.lua" "$name" result.txt "$lua" "${name}_bench.lua" "$count"
    done
    k=$(median_ms "$name.kelp")
    ms[$name.kelp]=$k
    [ -n "$python" ] && ms[$name.python3]=$(median_ms "$name.python3")
    [ -n "$lua" ] && ms[$name.lua]=$(median_ms "$name.lua")
    if [ -n "$python" ]; then
        row "$label" "$k" python3 "$(median_ms "$name.python3")"
        check "$name" python3
        label=""
    fi
    if [ -n "$lua" ]; then
        row "$label" "$k" lua5.4 "$(median_ms "$name.lua")"
        check "$name" lua
    fi
}

# Integer loop with a method call per pass, and its variants with one line changed: a local
# made with New in the called method, the result returned through Num:Max, the call further
# into its line.
if wanted loop; then
    twins loop "loop $loop_count" "$loop_count"
    twins loop_new "loop, New in call" "$loop_count"
    twins loop_max "loop, Num:Max return" "$loop_count"
    twins loop_pos "loop, call in line" "$loop_count"
fi

# The members of one structure read, assigned and put in texts on every pass.
if wanted members; then twins members "members $members_count" "$members_count"; fi

# Words appended to a line of text, the line's words counted when it is full.
if wanted strings; then twins strings "strings $strings_count" "$strings_count"; fi

# fib(n) by recursive method calls.
if wanted fib; then twins fib "fib $fib_count" "$fib_count"; fi

# A loop in a loop: integer arithmetic and a condition in the inner one.
if wanted nested; then twins nested "nested ${nested_count}x1000" "$nested_count"; fi

# An array filled, sorted with Arr:Sort and summed (its pages go to the swap file).
if wanted array; then twins array "array $array_count" "$array_count"; fi

# Lines written to a text file and read back.
if wanted files; then twins files "file lines $files_count" "$files_count"; fi

# Lines added to a text file with File:Append and read back.
if wanted append; then twins append "file appends $append_count" "$append_count"; fi

# Structures made, set and read back.
if wanted structs; then
    export RUNS_NOW=$structs_runs
    twins structs "structures $structs_count" "$structs_count"
    unset RUNS_NOW
fi

# Rule:Add then Rule:Find into the program's class file, beside the same keys added to an
# indexed SQLite table on disk and then looked up, in one transaction. The SQL is written before
# the clock starts; the found count is compared with the program's.
if wanted rules; then
    mkdir -p "$work/rules.dir"
    cp "$here/rules_bench.k" "$work/rules.dir/"
    if [ -n "$sqlite" ]; then
        awk -v n="$rules_count" 'BEGIN {
            print "CREATE TABLE rule(type INTEGER, obj TEXT, att, val, prob, ptr);"
            print "CREATE INDEX rule_key ON rule(type, obj, att, val, prob, ptr);"
            print "BEGIN;"
            for (i = 1; i <= n; i++) printf "INSERT INTO rule VALUES(9, %cfact%c, %d, NULL, NULL, %d);\n", 39, 39, i, i
            for (i = 1; i <= n; i++) printf "SELECT ptr FROM rule WHERE type = 9 AND obj = %cfact%c AND att = %d;\n", 39, 39, i
            print "COMMIT;"
        }' >"$work/rules.sql"
        mkdir -p "$work/sqlite.dir"
        mv "$work/rules.sql" "$work/sqlite.dir/"
    fi
    for ((i = 0; i < $(rounds); i++)); do
        time_once rules.kelp rules rules_bench.txt "${kelp_cmd[@]}" rules_bench.k "$rules_count"
        [ -n "$sqlite" ] && time_once rules.sqlite sqlite found.txt sh -c "'$sqlite' rules.db <rules.sql >found.txt"
    done
    grep -o 'found .*' "$work/rules.kelp.result" >"$work/rules.kelp.found" || true
    k=$(median_ms rules.kelp)
    if [ -n "$sqlite" ]; then
        row "rule add+find $rules_count" "$k" sqlite3 "$(median_ms rules.sqlite)"
        found=$(wc -l <"$work/rules.sqlite.result")
        if ! grep -q "^found $found of $rules_count\$" "$work/rules.kelp.found"; then
            echo "warning: rules: kelp $(cat "$work/rules.kelp.found"), sqlite3 found $found" >&2
        fi
    fi
fi

# Elements inserted at the front of an array, one at a time (Arr:Ins(a, 1, 1)); Kelp alone
# (the target is a time, not a ratio).
if wanted inserts; then
    mkdir -p "$work/inserts.dir"
    cp "$programs"/inserts_bench.k "$work/inserts.dir/"
    for ((i = 0; i < $(rounds); i++)); do
        time_once inserts.kelp inserts result.txt "${kelp_cmd[@]}" inserts_bench.k "$inserts_count"
    done
    ms[inserts.kelp]=$(median_ms inserts.kelp)
    row "front inserts $inserts_count" "${ms[inserts.kelp]}" - -1
fi

# Start-up to exit of a program of one line, $starts starts per run, shown per start.
if wanted startup; then
    mkdir -p "$work/startup.dir"
    cp "$programs"/startup_bench.* "$work/startup.dir/"
    starts_of() { local i; for ((i = 0; i < starts; i++)); do "$@" || return 1; done; }
    for ((i = 0; i < $(rounds); i++)); do
        time_once startup.kelp startup none starts_of "${kelp_cmd[@]}" startup_bench.k
        [ -n "$python" ] && time_once startup.python3 startup none starts_of "$python" startup_bench.py
        [ -n "$lua" ] && time_once startup.lua startup none starts_of "$lua" startup_bench.lua
    done
    k=$(median_ms startup.kelp)
    label="start-up (one line)"
    if [ -n "$python" ]; then
        row "$label" "$k" python3 "$(median_ms startup.python3)" "$starts"
        label=""
    fi
    if [ -n "$lua" ]; then
        row "$label" "$k" lua5.4 "$(median_ms startup.lua)" "$starts"
    fi
fi

echo "medians of $runs runs (structures: $structs_runs) on $where, taking turns; wall time in seconds"
printf '%-26s %10s  %-9s %10s  %8s\n' benchmark kelp peer peer kelp/peer
for r in "${rows[@]}"; do echo "$r"; done

# The targets, from the medians above: every program whose time goes to the interpreter at most
# as slow as CPython; the loop and fib at most 3 times Lua; no one-line variant of the loop more
# than 1.5 times slower than the loop.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else print "-" }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { if (r == "-") print "-"; else if (r + 0 <= t + 0) print "met"; else print "NOT met" }'; }
target() {
    local what=$1 a=${ms[$2]:-} b=${ms[$3]:-} limit=$4 r
    [ -z "$a" ] || [ -z "$b" ] && return
    r=$(ratio "$a" "$b")
    printf '%-34s %6s  (at most %s)  %s\n' "$what" "$r" "$limit" "$(verdict "$r" "$limit")"
}
echo
echo "targets"
for n in loop loop_new loop_max loop_pos members strings fib nested; do target "$n / python3" "$n.kelp" "$n.python3" 1.0; done
for n in loop fib; do target "$n / lua5.4" "$n.kelp" "$n.lua" 3.0; done
for n in loop_new loop_max loop_pos; do target "$n / loop (kelp)" "$n.kelp" loop.kelp 1.5; done
# The storage programs: structures at most twice CPython, appends and reads as fast, the array
# sort at most 1.5 times; 20,000 front insertions within a second.
target "structs / python3" structs.kelp structs.python3 2.0
for n in files append; do target "$n / python3" "$n.kelp" "$n.python3" 1.0; done
target "array / python3" array.kelp array.python3 1.5
if [ -n "${ms[inserts.kelp]:-}" ]; then
    s=$(awk -v m="${ms[inserts.kelp]}" 'BEGIN { printf "%.2f", m / 1000 }')
    printf '%-34s %6s  (at most %s)  %s\n' "front inserts, seconds" "$s" 1.0 "$(verdict "$s" 1.0)"
fi
