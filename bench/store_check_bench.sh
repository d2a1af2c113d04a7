#!/usr/bin/env bash
# kelp-store check of a large class file from the page cache beside `cat FILE > /dev/null`, both
# in MB/s (best of RUNS). The class file is written by tests/crash/crash.k (structures, texts,
# arrays and a rule each; ITEMS items make about 820 bytes each: 125,000 about 100 MB).
#
#   bench/store_check_bench.sh [BUILD_DIR] [ITEMS] [RUNS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
items=${2:-125000}
runs=${3:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/../tests/crash/crash.k" "$work/"
cd "$work"
KELP_HEADLESS=1 "$build/kelp" --headless crash.k 1 "$items" 5000 </dev/null >/dev/null
bytes=$(stat -c %s crash.klp)
# The best wall time of a command over the runs, in nanoseconds (the first read fills the cache).
best() {
    local best_ns=0 t0 t1 ns
    "$@" >/dev/null
    for _ in $(seq "$runs"); do
        t0=$(date +%s%N)
        "$@" >/dev/null
        t1=$(date +%s%N)
        ns=$((t1 - t0))
        if [ "$best_ns" = 0 ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
    done
    echo "$best_ns"
}
cat_ns=$(best cat crash.klp)
check_ns=$(best "$build/kelp-store" check --no-progress crash.klp)
python3 - "$bytes" "$cat_ns" "$check_ns" <<'PY'
import sys
size, cat_ns, check_ns = (int(a) for a in sys.argv[1:4])
mb = size / 1e6
cat, check = mb / (cat_ns / 1e9), mb / (check_ns / 1e9)
print(f"file                    {mb:8.1f} MB")
print(f"cat FILE > /dev/null    {cat:8.0f} MB/s")
print(f"kelp-store check FILE   {check:8.0f} MB/s   ({check / cat:.2f} of cat)")
PY
