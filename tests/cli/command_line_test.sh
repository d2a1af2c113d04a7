#!/usr/bin/env bash
# The command line of the real binary: what answers at once, what explains itself, exit codes.
set -u
kelp="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0

# expect CODE PATTERN-IN-OUTPUT ARGS...
expect() {
    local code="$1" pattern="$2"
    shift 2
    local out
    out=$(timeout 20 "$kelp" "$@" </dev/null 2>&1)
    local got=$?
    if [ "$got" != "$code" ]; then
        echo "kelp $*: exit $got, expected $code"
        echo "$out"
        status=1
    elif [ -n "$pattern" ] && ! grep -qF -- "$pattern" <<<"$out"; then
        echo "kelp $*: output lacks '$pattern'"
        echo "$out"
        status=1
    fi
}

expect 0 "kelp " --version
expect 0 "usage: kelp" --help
expect 2 "unknown option --bogus" --bogus prog.k
expect 0 "no program named"
expect 1 "Can't read" missing.k
expect 1 "Can't read" -r missing.klp
printf 'prog:start\n  Kelp:Exit(7)\n' > prog.k
expect 7 "" prog.k
expect 7 "" --headless -- prog.k extra words
# The language server and the checker run no program; with no input the server ends at once.
expect 2 "--lsp runs no program: prog.k" --lsp prog.k
expect 2 "--check runs no program: extra" --check prog.k extra
expect 1 "" --lsp --stdio
expect 0 "" --check prog.k
exit $status
