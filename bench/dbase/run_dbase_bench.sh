#!/usr/bin/env bash
# A dBASE table of COUNT records (default 100,000) with an index on its code: every record read
# in order, then every code sought, by Kelp (Db:Skip, Db:Read, Db:Seek), by python3-dbfread
# (which reads no index: its twin finds the codes in a dictionary made while reading) and by
# Perl XBase (XBase::Index). The same table, in one run; prints each phase's time and the ratio
# Kelp / peer (below 1: Kelp was faster). Each program's sum and count are compared, so that a
# broken program is not taken for a fast one.
#
#   bench/dbase/run_dbase_bench.sh [BUILD_DIR] [COUNT]
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
count=${2:-100000}
kelp="$(cd "$build" 2>/dev/null && pwd)/kelp"
[ -x "$kelp" ] || { echo "no kelp binary in $build" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/dbase_bench.k" .
run_kelp() { KELP_HEADLESS=1 "$kelp" --headless "$@" </dev/null; }
run_kelp dbase_bench.k make "$count" || { echo "making the table failed" >&2; exit 1; }
echo "table: $count records, $(stat -c %s bench.dbf) bytes; index: $(stat -c %s bench.ntx) bytes"

declare -A read seek result
measure() {
    local name=$1; shift
    rm -f dbase_bench.txt
    if ! "$@" >/dev/null 2>err.txt || [ ! -f dbase_bench.txt ]; then
        echo "$name: failed"; head -5 err.txt; return
    fi
    # dbase_bench.txt: read CS seek CS sum N found N (times in hundredths of a second)
    read -r _ r _ s rest < <(tr -d "\r" < dbase_bench.txt)
    read[$name]=$r
    seek[$name]=$s
    result[$name]=$rest
}
measure kelp run_kelp dbase_bench.k read "$count"
if /usr/bin/python3 -c "import dbfread" 2>/dev/null; then
    measure dbfread /usr/bin/python3 "$here/dbase_bench.py" "$count"
fi
if perl -MXBase -e 1 2>/dev/null; then
    measure xbase perl "$here/dbase_bench.pl" "$count"
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
printf '%-10s %10s %10s %10s   %s\n' program "read (s)" "seek (s)" "total (s)" result
for p in kelp dbfread xbase; do
    [ -n "${read[$p]:-}" ] || continue
    printf '%-10s %10.2f %10.2f %10.2f   %s\n' "$p" "$(awk -v x="${read[$p]}" 'BEGIN{print x/100}')" \
        "$(awk -v x="${seek[$p]}" 'BEGIN{print x/100}')" "$(awk -v x="${read[$p]}" -v y="${seek[$p]}" 'BEGIN{print (x+y)/100}')" \
        "${result[$p]}"
done
for p in dbfread xbase; do
    [ -n "${read[$p]:-}" ] || continue
    [ -n "${read[kelp]:-}" ] || break
    if [ "${result[$p]}" != "${result[kelp]}" ]; then echo "$p computed ${result[$p]}, kelp ${result[kelp]}"; fi
    echo "kelp / $p: read $(ratio "${read[kelp]}" "${read[$p]}"), seek $(ratio "${seek[kelp]}" "${seek[$p]}"), total $(ratio $((read[kelp] + seek[kelp])) $((read[$p] + seek[$p])))"
done
