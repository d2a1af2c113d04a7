#!/usr/bin/env bash
# Kelp at a shell: what programs print reaches a pipe, a filter reads CON from one, every case
# that used to pass in silence says what is wrong on standard error and ends with status 1, a
# damaged class file is left byte for byte as it was, a program's path may hold a space.
set -u
kelp=$(realpath "$1")
examples=$(realpath "$(dirname "$0")/../../examples")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0

fail() {
    echo "$*"
    status=1
}

# run CODE PATTERN ARGS...: kelp ARGS (standard input from $input) ends with CODE, and what it
# wrote on standard error holds PATTERN (empty: standard error is empty).
input=/dev/null
run() {
    local code="$1" pattern="$2"
    shift 2
    timeout 30 "$kelp" "$@" <"$input" >out.txt 2>err.txt
    local got=$?
    if [ "$got" != "$code" ]; then
        fail "kelp $*: exit $got, expected $code"
        cat err.txt
    elif [ -z "$pattern" ] && [ -s err.txt ]; then
        fail "kelp $*: standard error not empty:"
        cat err.txt
    elif [ -n "$pattern" ] && ! grep -qF -- "$pattern" err.txt; then
        fail "kelp $*: standard error lacks '$pattern':"
        cat err.txt
    fi
}

# The greeting through a pipe.
cp "$examples/hello.k" .
[ "$("$kelp" hello.k </dev/null | cat)" = "Hello, world!" ] || fail "kelp hello.k | cat: no greeting"
[ "$("$kelp" hello.k Ann </dev/null | cat)" = "Hello, Ann!" ] || fail "kelp hello.k Ann | cat: no greeting"

# A filter: CON read from a pipe and written to one.
printf 'upper:start\n  New line\n  line = File:Read("CON")\n  While File:Ok("CON")\n    File:Write("CON", To:Ucs(line))\n    line = File:Read("CON")\n' > upper.k
[ "$(printf 'one\ntwo\n' | "$kelp" upper.k | tr -d '\r')" = "$(printf 'ONE\nTWO')" ] || fail "filter through CON"

# UTF-8 where asked: the screen's glyphs, and what CON reads.
printf 'glyphs:start\n  Str:PutLine("caf" + To:Char(130) + To:Char(1))\n  Str:PutLine(To:Ascii(File:Read("CON")))\n' > glyphs.k
[ "$(printf '\xc3\xa9\n' | "$kelp" --utf8 glyphs.k)" = "$(printf 'caf\xc3\xa9\xe2\x98\xba\n130')" ] || fail "--utf8"
[ "$(printf '\x82\n' | "$kelp" glyphs.k | od -An -tx1 | tr -d ' \n')" = "63616682010a3133300a" ] || fail "raw bytes"

# Each case that used to end in silence.
: > empty.k
run 1 "empty.k: the file is empty" empty.k
head -c 2000 /dev/urandom | tr '\n' '\0' > binary.k
run 1 "binary.k: not Kelp source" binary.k
printf 'some notes\n' > notes.txt
run 1 "notes.txt: neither Kelp source" notes.txt
printf 'counter:start\n  Str:PutLine("counting")\n' > wordfreq.k
run 1 "the start methods: counter:start" wordfreq.k
printf 'typo:strat\n  Str:PutLine("never")\n' > typo.k
run 1 'the class "typo" has no start method' typo.k
printf '\xef\xbb\xbfbom:start\n  Str:PutLine("bom ok")\n' > bom.k
run 0 "skipped the UTF-8 byte-order mark" bom.k
grep -qx "bom ok" out.txt || fail "bom.k did not run"
printf 'oops:start\n  Oops:Count\n  Str:PutLine("after")\n\noops:count\n  undefinedword\n' > oops.k
run 1 "oops.k:6: in oops:count" oops.k
grep -qF "oops.k:2: called from oops:start" err.txt || fail "oops.k: no caller named"
grep -qx "after" out.txt || fail "oops.k: the caller did not go on"
printf 'chosen:start\n  Chosen:Fails\n  Kelp:Exit(0)\n\nchosen:fails\n  undefinedword\n' > chosen.k
run 0 "Unknown variable" chosen.k

# A path with a space, and words after it.
mkdir "my dir"
printf '"my prog":start(a, b)\n  Str:PutLine(a + "|" + b)\n' > "my dir/my prog.k"
run 0 "" "my dir/my prog.k" one two
grep -qx "one|two" out.txt || fail "my prog.k: wrong words"
run 0 "" -r "my dir/my prog.klp"
[ ! -e "my dir/my prog.kpk" ] || fail "the rebuild left its pack file"
[ ! -e "my dir/swapfile.klp" ] && [ ! -e my ] || fail "a name with a space was cut"

# Damaged class files are reported and left byte for byte as they were; -r on them fails.
printf 'prog:start\n  Str:PutLine("ran")\n' > prog.k
"$kelp" prog.k >/dev/null 2>&1 || fail "prog.k did not run"
damage() {   # NAME COMMAND...: a copy of prog.klp in NAME/, damaged by the command run there
    local name="$1"
    shift
    mkdir "$name"
    cp prog.klp "$name/prog.klp"
    (cd "$name" && "$@")
    cp "$name/prog.klp" "$name/before"
}
damage t0 truncate -s 0 prog.klp
damage t10 truncate -s 10 prog.klp
damage t2000 truncate -s 2000 prog.klp
damage magic sh -c "printf X | dd of=prog.klp bs=1 seek=0 conv=notrunc 2>/dev/null"
damage record sh -c "printf '\167' | dd of=prog.klp bs=1 seek=68 conv=notrunc 2>/dev/null"
damage used sh -c "printf '\20\20' | dd of=prog.klp bs=1 seek=8 conv=notrunc 2>/dev/null"
damage longer sh -c "head -c 1000 /dev/zero | tr '\0' 'j' >> prog.klp"
for d in t0 t10 t2000 magic record used longer; do
    (cd "$d" && timeout 30 "$kelp" prog.klp </dev/null >out.txt 2>err.txt)
    code=$?
    [ "$code" != 0 ] || fail "$d: exit 0"
    [ -s "$d/err.txt" ] || fail "$d: nothing on standard error"
    cmp -s "$d/prog.klp" "$d/before" || fail "$d: the class file changed"
    (cd "$d" && timeout 30 "$kelp" prog.klp </dev/null >/dev/null 2>&1)
    [ $? != 0 ] || fail "$d: a second run ended with 0"
    (cd "$d" && timeout 30 "$kelp" -r prog.klp </dev/null >/dev/null 2>&1)
    [ $? != 0 ] || fail "$d: -r ended with 0"
    cmp -s "$d/prog.klp" "$d/before" || fail "$d: the class file changed"
done

# A method too long to store is one error that names the limit.
{ echo 'long:start'; echo '  New x'; for ((i = 0; i < 30001; ++i)); do echo '  x = 1'; done; } > long.k
run 1 "Cannot exceed 30000 lines in method long:start" long.k
[ "$(grep -c "Cannot exceed" err.txt)" = 1 ] || fail "long.k: the error came more than once"

# A second Kelp beside a running one names the configuration file it read.
mkdir second
printf 'waits:start\n  File:Read("CON")\n' > second/waits.k
mkfifo second/input
(cd second && timeout 30 "$kelp" waits.k <input >/dev/null 2>&1) &
reader=$!
exec 7>second/input
for _ in $(seq 100); do
    [ -e second/swapfile.lck ] && break
    sleep 0.1
done
(cd second && timeout 30 "$kelp" waits.k </dev/null >/dev/null 2>err.txt)
[ $? = 1 ] || fail "a second Kelp did not end with 1"
grep -qF "the configuration read, " second/err.txt || fail "a second Kelp did not name the configuration file"
exec 7>&-
wait $reader

# The printer is refused, and no file named PRN is made.
printf 'printer:start\n  File:Write("PRN", "x")\n' > printer.k
run 1 "Can't open file PRN" printer.k
ls | grep -qi '^prn' && fail "a file named PRN was made"

# -h and -V where no program is named; otherwise -h belongs to the program.
run 0 "" -h
grep -q "usage: kelp" out.txt || fail "kelp -h: no usage"
run 0 "" -V
grep -q "^kelp " out.txt || fail "kelp -V: no version"
printf 'opts:start(a)\n  Str:PutLine(a)\n' > opts.k
run 0 "" opts.k -h
grep -qx -- "-h" out.txt || fail "kelp opts.k -h: -h did not reach the program"
exit $status
