#!/usr/bin/env bash
# A headless run of a program that opens no window honours --keys and --screen: it leaves its
# [final] snapshot (an empty desktop) and a word about the keys it never asked for.
set -u
kelp="$1"
prog="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$prog" "$work/"
cd "$work"
printf 'enter_key\n' > keys.txt
timeout 30 "$kelp" --keys keys.txt --screen screen.txt "$(basename "$prog")" </dev/null >stdout.txt 2>stderr.txt
code=$?
status=0
[ "$code" = 0 ] || { echo "exit code $code"; status=1; }
[ "$(head -n 1 screen.txt)" = "[final]" ] || { echo "no [final] snapshot"; status=1; }
[ "$(wc -l < screen.txt)" = 30 ] || { echo "the snapshot is not 29 rows"; status=1; }
grep -q "1 entry of the key script was not delivered" stderr.txt || { echo "no word about the unused key"; status=1; }
exit $status
