#!/usr/bin/env bash
# Runs bench/rules_bench.k through the real binary in a fresh directory and prints its figures:
# COUNT (default 100,000) Rule:Add into the program's class file, then as many Rule:Find, in
# facts per second.
#
#   bench/rules_bench.sh [BUILD_DIR] [COUNT]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
count=${2:-100000}
kelp="$(cd "$build" && pwd)/kelp"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/rules_bench.k" "$work/"
cd "$work"
KELP_HEADLESS=1 "$kelp" --headless rules_bench.k "$count" </dev/null
cat rules_bench.txt
