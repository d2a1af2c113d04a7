#!/usr/bin/env bash
# Tables, memos and indexes written by Kelp, read by other programs: python3-dbf and
# python3-dbfread (through /usr/bin/python3), Perl XBase with XBase::Index, and dbview. Each reader that
# is installed must read every field as Kelp wrote it; XBase::Index must walk both indexes in
# key order. Exit 77 (skipped) when none of them is installed.
set -u
kelp="$1"
here=$(cd "$(dirname "$0")" && pwd)
count=300
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/peers.k" .

readers=()
/usr/bin/python3 -c "import dbf" 2>/dev/null && readers+=(dbf)
/usr/bin/python3 -c "import dbfread" 2>/dev/null && readers+=(dbfread)
perl -MXBase -e 1 2>/dev/null && readers+=(xbase)
command -v dbview >/dev/null 2>&1 && readers+=(dbview)
if [ ${#readers[@]} -eq 0 ]; then
    echo "no reader of dBASE files is installed (python3-dbf, python3-dbfread, libdbd-xbase-perl, dbview)"
    exit 77
fi

if ! KELP_HEADLESS=1 timeout 120 "$kelp" --headless peers.k "$count" </dev/null >stdout.txt 2>stderr.txt; then
    echo "peers.k failed"; cat stderr.txt; exit 1
fi
status=0
for r in "${readers[@]}"; do
    case "$r" in
    xbase) perl "$here/check_xbase.pl" "$count" || status=1 ;;
    *) /usr/bin/python3 "$here/check_peers.py" "$r" "$count" || status=1 ;;
    esac
done
exit $status
